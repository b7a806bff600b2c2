// The scene command and its table.
#include "tools/kit/scene.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/math.h"
#include "render/rast.h"

namespace {

// Turns a scene name into a picture: the command parses its arguments, the renderer looks the name
// up in the table, and the PPM writer stores the result. Rendering prepares the maths and span
// tables, clears a frame, sets a default camera and then calls the scene's draw function. The view
// record is shared by all renders and reset at the start of each, so two renders must not overlap.
ViewRecord g_sceneView;

const std::vector<KitScene> kScenes = {
    {"polys", "a fan of every span member, lines and points, through a camera", kit_ScenePolys},
    {"scan", "two interpenetrating textured boxes through the scan converter", kit_SceneScan},
    {"models", "the class models in set states, lit, with translucent parts", kit_SceneModels},
    {"soldier", "a soldier's walk frames side by side", kit_SceneSoldier},
    {"lod", "one helicopter at four distances", kit_SceneLod},
    {"lake", "eye height across the lake of the hills terrain", kit_SceneLake},
    {"fog", "the lake view with fog at 256 units", kit_SceneFog},
    {"underwater", "under the lake's surface looking up and out", kit_SceneUnderwater},
    {"up", "looking up past the sky's limit", kit_SceneUp},
    {"down", "looking steeply down at the shore", kit_SceneDown},
    {"edge", "at a corner of the world, where it repeats", kit_SceneEdge},
    {"high", "600 units above the lake", kit_SceneHigh},
    {"zoom", "a narrow field of view on the cliff", kit_SceneZoom},
    {"odd", "an odd-sized view inside a larger buffer", kit_SceneOdd},
};

}  // namespace

void KitSceneFrame::SetCamera(int32_t x, int32_t y, int32_t z, uint32_t yaw, uint32_t pitch, uint32_t roll,
                              int fov) {
  // The view receives raw pointers into the frame's vectors, so both must already have their final
  // size, and resizing them afterwards calls for another SetCamera.
  ViewParams p{};
  p.x = x, p.y = y, p.z = z;
  p.yaw = yaw, p.pitch = pitch, p.roll = roll;
  p.pixels = colour.data();
  p.depth = depth.data();
  p.width = width;
  p.rows = height;
  // The row pitch is in bytes and the clip edges are inclusive: a width of 160 gives a pitch of
  // 640 and a right edge of 159.
  p.rowPitch = width * 4;
  p.clipX0 = 0, p.clipY0 = 0, p.clipX1 = width - 1, p.clipY1 = height - 1;
  p.fov = fov;
  view_Setup(view, &p);
}

const std::vector<KitScene>& kit_Scenes() { return kScenes; }

bool kit_RenderScene(const std::string& name, int width, int height, std::vector<uint32_t>* rgb) {
  if (width < 1 || height < 1 || width > VIEW_MAX_WIDTH || height > VIEW_MAX_ROWS) return false;
  const KitScene* scene = nullptr;
  // The match is exact and the loop runs on, so with duplicate names the later row wins.
  for (const KitScene& s : kScenes)
    if (name == s.name) scene = &s;
  if (!scene) return false;
  math_InitSinTable();
  rast_InitSpanReciprocals();
  rast_BuildSpanTable();
  KitSceneFrame f;
  f.width = width;
  f.height = height;
  f.colour.assign(size_t(width) * height, 0);
  f.depth.assign(size_t(width) * height, -1);
  view_Reset(&g_sceneView);
  f.view = &g_sceneView;
  // A starting camera at the origin; a scene that sets its own simply replaces it.
  f.SetCamera(0, 0, 0, 0, 0, 0, 90);
  scene->draw(&f);
  *rgb = f.colour;
  // Drops whatever drawing left in the top byte, so 0x80FF00FF becomes 0x00FF00FF.
  for (uint32_t& c : *rgb) c &= 0xFFFFFF;
  return true;
}

bool kit_WritePpm(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  out << "P6\n" << width << " " << height << "\n255\n";
  // Needs at least width x height entries in rgb; 0xC04030 goes out as bytes C0, 40, 30.
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    char px[3] = {char((rgb[i] >> 16) & 255), char((rgb[i] >> 8) & 255), char(rgb[i] & 255)};
    out.write(px, 3);
  }
  return bool(out);
}

bool kit_ReadPpm(const std::string& path, int* width, int* height, std::vector<uint32_t>* rgb) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic >> *width >> *height >> maxval) || magic != "P6" || maxval != 255) return false;
  if (*width < 1 || *height < 1 || *width > 8192 || *height > 8192) return false;
  // Skips the one whitespace byte after 255, without which every colour byte would be read one
  // place off.
  in.get();
  rgb->assign(size_t(*width) * *height, 0);
  for (uint32_t& c : *rgb) {
    unsigned char px[3];
    // A short file fails here, with the sizes and the pixels read so far already stored.
    if (!in.read(reinterpret_cast<char*>(px), 3)) return false;
    c = (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
  }
  return true;
}

int kit_CmdScene(int argc, char** argv) {
  if (argc >= 1 && std::strcmp(argv[0], "--list") == 0) {
    for (const KitScene& s : kScenes) std::printf("%s\t%s\n", s.name, s.help);
    return 0;
  }
  if (argc < 2) return 2;
  int w = 160, h = 120;
  // Both numbers must parse: "320" alone yields one and is refused.
  if (argc >= 3 && (std::sscanf(argv[2], "%dx%d", &w, &h) != 2)) {
    std::fprintf(stderr, "br2kit scene: size %s is not WxH\n", argv[2]);
    return 1;
  }
  std::vector<uint32_t> rgb;
  if (!kit_RenderScene(argv[0], w, h, &rgb)) {
    std::fprintf(stderr, "br2kit scene: no scene %s at %dx%d (br2kit scene --list)\n", argv[0], w, h);
    return 1;
  }
  if (!kit_WritePpm(argv[1], w, h, rgb)) {
    std::fprintf(stderr, "br2kit scene: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
