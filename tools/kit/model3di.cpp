// The kit's "3di" model writer and its ready-made models.
#include "tools/kit/model3di.h"

#include <algorithm>

#include <cstring>

#include "core/bytes.h"
#include "tools/kit/kitio.h"

namespace {

// Writes no terminator and checks nothing: callers limit the length first, and the rest of the
// field is zero because grow cleared it. A name of full length fills a 16-byte field to its last
// byte.
void put_Name(uint8_t* field, const std::string& s) { std::memcpy(field, s.data(), s.size()); }

// Appends n zero bytes and returns their offset rather than a pointer, since a later resize may
// move the storage. Pointers taken from out->data() must be fetched again after a call.
size_t grow(std::vector<uint8_t>* out, size_t n) {
  size_t at = out->size();
  out->resize(at + n, 0);
  return at;
}

// Appends one sub-model: a 192-byte header and then its data block, whose arrays follow one
// another without gaps. Bytes not set here stay zero. error must not be null, which
// kit_Model3diBuild sees to.
bool write_Sub(const KitSubModel& s, std::vector<uint8_t>* out, std::string* error,
               KitModelLayout* layout) {
  for (const KitMaterial& m : s.materials)
    if (m.name.size() > 12) {
      *error = "material name longer than 12 bytes: " + m.name;
      return false;
    }
  if (s.name.size() > 16) {
    *error = "sub-model name longer than 16 bytes";
    return false;
  }
  KitModelLayout::Arrays a{};
  a.vertices = 0;
  // Offsets count from the start of the data block. With 8 vertices, 6 normals and 12 faces the
  // normals start at 64, the faces at 112 and the groups at 976. The element sizes used here must
  // match the strides in the loops below.
  a.normals = a.vertices + s.vertices.size() * 8;
  a.faces = a.normals + s.normals.size() * 8;
  a.groups = a.faces + s.faces.size() * 72;
  a.rec12 = a.groups + s.groups.size() * 112;
  // Makes room for the pivots even if the given count is smaller. A count of 5 with 2 pivots gives
  // five records, the last three zero.
  const int32_t rec12Count = std::max<int32_t>(s.rec12Count, int32_t(s.pivots.size()));
  a.rec8 = a.rec12 + size_t(rec12Count) * 12;
  a.rec80 = a.rec8 + size_t(s.rec8Count) * 8;
  a.materials = a.rec80 + s.rec80.size() * 80;
  size_t dataSize = a.materials + s.materials.size() * 120;

  size_t h = grow(out, 192);
  uint8_t* p = out->data() + h;
  put_Name(p, s.name);
  wr_u32le(p + 16, s.flags);
  // The size covers the data block without this header.
  wr_u32le(p + 20, static_cast<uint32_t>(dataSize));
  wr_s32le(p + 36, s.radius);
  wr_s16le(p + 66, s.frames);
  wr_s16le(p + 90, s.period);
  wr_s32le(p + 128, int32_t(s.vertices.size()));
  wr_s32le(p + 136, int32_t(s.normals.size()));
  wr_s32le(p + 144, int32_t(s.faces.size()));
  wr_s32le(p + 152, int32_t(s.groups.size()));
  wr_s32le(p + 160, rec12Count);
  wr_s32le(p + 168, int32_t(s.materials.size()));
  wr_s32le(p + 176, s.rec8Count);
  wr_s32le(p + 184, int32_t(s.rec80.size()));

  // This may move the buffer, so p is dead from here on and b is taken afresh below.
  size_t d = grow(out, dataSize);
  // Header and data offsets are absolute in the output, while those in a are relative to the data
  // block.
  if (layout) {
    layout->subHeaders.push_back(h);
    layout->subData.push_back(d);
    layout->arrays.push_back(a);
  }
  uint8_t* b = out->data() + d;
  for (size_t i = 0; i < s.vertices.size(); ++i) {
    uint8_t* q = b + a.vertices + i * 8;
    wr_s16le(q, s.vertices[i].x);
    wr_s16le(q + 2, s.vertices[i].y);
    wr_s16le(q + 4, s.vertices[i].z);
    wr_s16le(q + 6, s.vertices[i].group);
  }
  for (size_t i = 0; i < s.normals.size(); ++i) {
    uint8_t* q = b + a.normals + i * 8;
    wr_s16le(q, s.normals[i].x);
    wr_s16le(q + 2, s.normals[i].y);
    wr_s16le(q + 4, s.normals[i].z);
  }
  for (size_t i = 0; i < s.faces.size(); ++i) {
    const KitFace& f = s.faces[i];
    // The u values, v values, vertex indices and normal indices are stored as four separate runs
    // of three, not corner by corner.
    uint8_t* q = b + a.faces + i * 72;
    q[0] = f.flags;
    wr_s16le(q + 2, f.normal);
    for (int k = 0; k < 3; ++k) {
      wr_s32le(q + 4 + 4 * k, f.u[k]);
      wr_s32le(q + 16 + 4 * k, f.v[k]);
      wr_s16le(q + 28 + 2 * k, f.vertex[k]);
      wr_s16le(q + 34 + 2 * k, f.vertexNormal[k]);
    }
    wr_s32le(q + 68, f.material);
  }
  for (size_t i = 0; i < s.groups.size(); ++i) {
    const KitGroup& g = s.groups[i];
    uint8_t* q = b + a.groups + i * 112;
    wr_u32le(q, g.flags);
    // The counts sit at every second 32-bit word; the words between them are left zero.
    wr_s32le(q + 4, g.vertexCount);
    wr_s32le(q + 12, g.faceCount);
    wr_s32le(q + 20, g.normalCount);
    wr_s32le(q + 28, g.rec80Count);
    wr_s32le(q + 36, g.parent);
    for (int k = 0; k < 3; ++k) {
      wr_s32le(q + 40 + 4 * k, g.offset[k]);
      wr_s32le(q + 52 + 4 * k, g.pivot[k]);
    }
  }
  for (size_t i = 0; i < s.pivots.size(); ++i)
    for (int k = 0; k < 3; ++k) wr_s32le(b + a.rec12 + i * 12 + 4 * k, s.pivots[i][k]);
  // A value fills one word at byte 72 of its 80-byte record, and the rest stays zero.
  for (size_t i = 0; i < s.rec80.size(); ++i) wr_s32le(b + a.rec80 + i * 80 + 72, s.rec80[i]);
  for (size_t i = 0; i < s.materials.size(); ++i) {
    const KitMaterial& m = s.materials[i];
    uint8_t* q = b + a.materials + i * 120;
    put_Name(q, m.name);
    wr_u32le(q + 16, m.flags);
    wr_s16le(q + 28, m.period);
    q[30] = m.frames;
    q[31] = m.animIndex;
    // Three colours of three bytes each, and beside them three texture ids of one byte each.
    for (int v = 0; v < 3; ++v) {
      for (int c = 0; c < 3; ++c) q[40 + 3 * v + c] = m.flat[v][c];
      q[52 + v] = static_cast<uint8_t>(m.textureId[v]);
    }
    q[55] = m.alphaMapId;
    wr_s32le(q + 60, m.light);
    q[65] = m.alpha;
  }
  return true;
}

}  // namespace

// Packs up to four letters with the first in the top byte: "gnrc" gives 0x676E7263. A shorter text
// leaves the low bytes zero, and letters past the fourth are ignored.
uint32_t kit_ClassCode(const char* letters) {
  uint32_t code = 0;
  for (int i = 0; i < 4 && letters[i]; ++i) code |= uint32_t(uint8_t(letters[i])) << (24 - 8 * i);
  return code;
}

// Appends the file header, the texture count, the textures and then the sub-models, in that order.
// Names are checked as their part is reached, so after a failure *out may hold the beginning of an
// image and must not be used.
bool kit_Model3diBuild(const KitModel& model, std::vector<uint8_t>* out, std::string* error,
                       KitModelLayout* layout) {
  std::string scratch;
  // Lets the code below and write_Sub assign *error without testing it.
  if (!error) error = &scratch;
  out->clear();
  if (layout) *layout = KitModelLayout{};
  if (model.name.size() > 16) {
    *error = "model name longer than 16 bytes";
    return false;
  }
  grow(out, 124);
  // Valid until the next grow, so the header is completed before the texture count is appended.
  uint8_t* h = out->data();
  std::memcpy(h, "3DI", 3);
  h[3] = model.version;
  put_Name(h + 4, model.name);
  wr_s32le(h + 20, int32_t(model.subModels.size()));
  for (int i = 0; i < 4; ++i) {
    wr_s32le(h + 24 + 4 * i, model.thresholds[i]);
    wr_u32le(h + 40 + 4 * i, model.classCodes[i]);
  }
  size_t countAt = grow(out, 4);
  wr_s32le(out->data() + countAt, int32_t(model.textures.size()));
  for (const KitTexture& t : model.textures) {
    if (t.name.size() > 12 || t.name2.size() > 12) {
      *error = "texture name longer than 12 bytes: " + t.name;
      return false;
    }
    size_t at = grow(out, 52);
    if (layout) layout->textureHeaders.push_back(at);
    uint8_t* p = out->data() + at;
    put_Name(p, t.name);
    put_Name(p + 12, t.name2);
    // The size is that of the texel vector; it is not compared with width times height.
    wr_u32le(p + 28, uint32_t(t.texels.size()));
    wr_u16le(p + 32, t.id);
    p[34] = t.flags;
    wr_u16le(p + 36, t.width);
    wr_u16le(p + 38, t.height);
    // Texels come between the texture's header and its palette; this too may move the buffer, so p
    // is not used afterwards.
    out->insert(out->end(), t.texels.begin(), t.texels.end());
    size_t pal = grow(out, 1024);
    for (int i = 0; i < 256; ++i) {
      uint8_t* e = out->data() + pal + 4 * i;
      // Lowest byte first, with a fourth byte left zero: the entry 0xFF0000 is stored as 00 00 FF
      // 00.
      e[0] = uint8_t(t.palette[i]);
      e[1] = uint8_t(t.palette[i] >> 8);
      e[2] = uint8_t(t.palette[i] >> 16);
    }
  }
  for (const KitSubModel& s : model.subModels)
    if (!write_Sub(s, out, error, layout)) return false;
  return true;
}

// The image is built in memory first, so a model that fails its checks leaves the file on disk
// untouched.
bool kit_Model3diWrite(const std::string& path, const KitModel& model, std::string* error) {
  std::vector<uint8_t> image;
  if (!kit_Model3diBuild(model, &image, error)) return false;
  return kit_WriteBytes(path, image, error);
}

namespace {

// Two faces a, b, c and a, c, d with one normal and one material.
void add_Quad(KitSubModel* s, int16_t a, int16_t b, int16_t c, int16_t d, int16_t normal, int32_t material) {
  KitFace f;
  f.normal = normal;
  f.material = material;
  for (int k = 0; k < 3; ++k) f.vertexNormal[k] = normal;
  f.vertex[0] = a; f.vertex[1] = b; f.vertex[2] = c;
  f.u[0] = 0; f.v[0] = 0; f.u[1] = 0x10000; f.v[1] = 0; f.u[2] = 0x10000; f.v[2] = 0x10000;
  s->faces.push_back(f);
  // Reuses f with its normal, material and the coordinates of corner a; corners 1 and 2 are set
  // anew.
  f.vertex[0] = a; f.vertex[1] = c; f.vertex[2] = d;
  f.u[1] = 0x10000; f.v[1] = 0x10000; f.u[2] = 0; f.v[2] = 0x10000;
  s->faces.push_back(f);
}

// The eight corners, six normals and twelve faces of a box that is the
// whole of group g, appended to the level's lists. A face's indices count
// within its group's own vertices and normals (the slices that the groups'
// running counts give), so they run 0..7 and 0..5 whatever came before.
void add_Box(KitSubModel* s, int16_t h, int16_t lift, int16_t group, int32_t material) {
  // The bits of i pick the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is (h, -h, h +
  // lift). The quads below rely on this numbering.
  for (int i = 0; i < 8; ++i)
    s->vertices.push_back({int16_t(i & 1 ? h : -h), int16_t(i & 2 ? h : -h),
                           int16_t((i & 4 ? h : -h) + lift), group});
  const KitNormal normals[6] = {{0x4000, 0, 0}, {-0x4000, 0, 0}, {0, 0x4000, 0},
                                {0, -0x4000, 0}, {0, 0, 0x4000},  {0, 0, -0x4000}};
  for (const KitNormal& k : normals) s->normals.push_back(k);
  auto v = [](int i) { return int16_t(i); };
  // The corners 1, 3, 7, 5 have bit 0 set and so form the +x side, matching normal 0. In the six
  // quads the order is such that the cross product of a to b and a to c points outwards; swapping
  // corners would turn a side round.
  add_Quad(s, v(1), v(3), v(7), v(5), int16_t(0), material);
  add_Quad(s, v(0), v(4), v(6), v(2), int16_t(1), material);
  add_Quad(s, v(2), v(6), v(7), v(3), int16_t(2), material);
  add_Quad(s, v(0), v(1), v(5), v(4), int16_t(3), material);
  add_Quad(s, v(4), v(5), v(7), v(6), int16_t(4), material);
  add_Quad(s, v(0), v(2), v(3), v(1), int16_t(5), material);
}

KitMaterial flat_Material(const char* name, uint8_t r, uint8_t g, uint8_t b) {
  KitMaterial m;
  m.name = name;
  // The same colour goes into the three slots.
  for (int v = 0; v < 3; ++v) {
    m.flat[v][0] = r;
    m.flat[v][1] = g;
    m.flat[v][2] = b;
  }
  return m;
}

}  // namespace

// A grey cube around the origin with the given half edge in 16.16, made of a single group.
KitModel kit_Model3diBox(const std::string& name, int32_t half) {
  KitModel m;
  m.name = name;
  m.classCodes[0] = kit_ClassCode("gnrc");
  KitSubModel s;
  s.name = name;
  // A corner lies about 1.73 * half from the centre, so twice the half edge encloses the box.
  s.radius = half * 2;
  // 0x10000 becomes 256. half must stay below 0x800000 for the result to fit 16 bits.
  int16_t h = int16_t(half >> 8);  // 16.16 into the vertices' 1/256 units
  add_Box(&s, h, 0, 0, 0);
  KitGroup g;
  // One group owns the entire lists, so its counts are their sizes.
  g.vertexCount = int32_t(s.vertices.size());
  g.faceCount = int32_t(s.faces.size());
  g.normalCount = int32_t(s.normals.size());
  s.groups.push_back(g);
  s.materials.push_back(flat_Material("grey", 128, 128, 128));
  m.subModels.push_back(s);
  return m;
}

KitModel kit_Model3diQuad(const std::string& name, uint16_t size) {
  KitModel m;
  m.name = name;
  m.classCodes[0] = kit_ClassCode("gnrc");
  KitTexture t;
  // Cut to the 12 bytes a texture name may have, as the model and sub-model names may be up to 16.
  t.name = name.substr(0, 12);
  t.id = 1;
  t.width = t.height = size;
  t.texels.resize(size_t(size) * size);
  // The lowest bit of x ^ y flips with each step in either direction, which gives a checkerboard
  // of the indices 1 and 2 starting with 1.
  for (size_t y = 0; y < size; ++y)
    for (size_t x = 0; x < size; ++x) t.texels[y * size + x] = ((x ^ y) & 1) ? 2 : 1;
  t.palette[1] = 0xFF0000;
  t.palette[2] = 0x0000FF;
  m.textures.push_back(t);
  KitSubModel s;
  s.name = name;
  s.radius = 0x10000;
  // Corners at plus and minus 256, or one unit, in the plane z = 0.
  s.vertices = {{-256, -256, 0, 0}, {256, -256, 0, 0}, {256, 256, 0, 0}, {-256, 256, 0, 0}};
  s.normals = {{0, 0, 0x4000}};
  add_Quad(&s, 0, 1, 2, 3, 0, 0);
  KitGroup g;
  g.vertexCount = 4;
  g.faceCount = 2;
  g.normalCount = 1;
  s.groups.push_back(g);
  KitMaterial mat = flat_Material("checker", 200, 200, 200);
  mat.flags = 0x01;
  // Refers to the texture by its id, set to 1 above, not by its position in the list.
  mat.textureId[0] = mat.textureId[1] = mat.textureId[2] = 1;
  s.materials.push_back(mat);
  m.subModels.push_back(s);
  return m;
}

// Two boxes in one sub-model, the second a child of the first, each with its own group and
// material.
KitModel kit_Model3diJointed(const std::string& name) {
  KitModel m;
  m.name = name;
  m.classCodes[0] = kit_ClassCode("bldg");
  KitSubModel s;
  s.name = name;
  s.flags = 0x01;  // model space
  s.radius = 0x20000;
  add_Box(&s, 128, 0, 0, 0);      // root part around the origin
  add_Box(&s, 64, 256, 1, 1);     // child part one unit up, around its pivot
  KitGroup root;
  root.vertexCount = 8;
  root.faceCount = 12;
  root.normalCount = 6;
  // Copying root is right for the counts, since both boxes have 8 vertices, 12 faces and 6
  // normals.
  KitGroup child = root;
  child.parent = 0;
  // One unit in 16.16, the same height as the lift of 256 in the vertices' 1/256 units; move both
  // together or the box leaves its pivot.
  child.pivot[2] = 0x10000;
  // The order must follow the add_Box calls: the group numbers 0 and 1, the parent index and the
  // running counts depend on it.
  s.groups = {root, child};
  s.materials.push_back(flat_Material("body", 90, 110, 60));
  s.materials.push_back(flat_Material("top", 160, 40, 40));
  s.materials[1].flags = 0x10000000u;  // marks its group
  m.subModels.push_back(s);
  return m;
}

// Reuses the geometry of the quad but replaces its texture and checker material with a run of
// plain coloured materials, one a frame.
KitModel kit_Model3diEffect(const std::string& name, uint8_t frames, int16_t period, uint8_t r, uint8_t g,
                            uint8_t b) {
  KitModel m = kit_Model3diQuad(name, 2);
  m.classCodes[0] = kit_ClassCode("efct");
  m.textures.clear();
  KitSubModel& s = m.subModels[0];
  s.frames = frames ? frames : 1;
  s.period = period > 0 ? period : 1;
  // The first material runs through itself and the frames after it, each a
  // shade darker.
  s.materials.clear();
  // Zero frames still need one material, because the quad's faces refer to material 0.
  if (frames == 0) frames = 1;
  for (int i = 0; i < frames; ++i) {
    // Counts down from frames to 1, so the first frame has the full colour: 200 over four frames
    // gives 200, 150, 100, 50.
    const int k = frames - i;
    KitMaterial mat = flat_Material(("f" + std::to_string(i)).c_str(), uint8_t(r * k / frames),
                                    uint8_t(g * k / frames), uint8_t(b * k / frames));
    // The animation settings go on the first material alone, the one the faces use.
    if (i == 0) {
      mat.flags = 0x4000;  // animated
      mat.frames = frames;
      mat.period = s.period;
      mat.animIndex = 1;
    }
    s.materials.push_back(mat);
  }
  return m;
}

// The same two boxes as kit_Model3diJointed, including the flag on the second material, under
// another class code.
KitModel kit_Model3diBreakable(const std::string& name) {
  KitModel m = kit_Model3diJointed(name);
  m.classCodes[0] = kit_ClassCode("gnrc");
  return m;
}
