// Writer of "3di" model files, in exactly the layout the model store reads
// (see render/modelbin.h), and a few ready-made models for tests and the
// sample data: a box, a textured quad and a jointed model with groups and
// pivots.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct KitTexture {
  std::string name;             // at most 12 characters
  std::string name2;            // at most 12 characters
  uint16_t id = 0;
  uint8_t flags = 0x08;         // every world variant
  uint16_t width = 0, height = 0;
  std::vector<uint8_t> texels;  // width × height bytes, or twice that with alpha
  std::array<uint32_t, 256> palette{};  // 0x00RRGGBB
};

struct KitVertex { int16_t x = 0, y = 0, z = 0, group = 0; };
struct KitNormal { int16_t x = 0, y = 0, z = 0x4000; };

struct KitFace {
  uint8_t flags = 0;
  int16_t normal = 0;
  int32_t u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
  int16_t vertex[3] = {0, 0, 0};
  int16_t vertexNormal[3] = {0, 0, 0};
  int32_t material = 0;
};

struct KitGroup {
  uint32_t flags = 0;
  int32_t vertexCount = 0, faceCount = 0, normalCount = 0, rec80Count = 0;
  int32_t parent = -1;
  int32_t offset[3] = {0, 0, 0};
  int32_t pivot[3] = {0, 0, 0};  // 16.16
};

struct KitMaterial {
  std::string name;             // written into 12 bytes (cut, not terminated past 12)
  uint32_t flags = 0;
  int16_t period = 0;           // hundredths of a second for animated materials
  uint8_t frames = 0;
  uint8_t animIndex = 0;
  uint8_t flat[3][3] = {};      // R, G, B per world variant
  int8_t textureId[3] = {0, 0, 0};
  uint8_t alphaMapId = 0;
  int32_t light = 0;
  uint8_t alpha = 0;
};

struct KitSubModel {
  std::string name;             // written into the header; the loader renames it
  uint32_t flags = 0;           // bit 0: vertices in model space
  int32_t radius = 0;           // 16.16
  int16_t frames = 1, period = 1;
  std::vector<KitVertex> vertices;
  std::vector<KitNormal> normals;
  std::vector<KitFace> faces;
  std::vector<KitGroup> groups;
  int32_t rec12Count = 0;       // 12-byte records (zero-filled past the pivots)
  std::vector<std::array<int32_t, 3>> pivots;  // the first records: pivot points, 16.16
  int32_t rec8Count = 0;        // zero-filled 8-byte records
  std::vector<int32_t> rec80;   // one 80-byte record per entry: its 8-byte record count
  std::vector<KitMaterial> materials;
};

struct KitModel {
  std::string name;             // at most 16 characters
  uint8_t version = 8;
  int32_t thresholds[4] = {0, 0, 0, 0};
  uint32_t classCodes[4] = {0, 0, 0, 0};
  std::vector<KitTexture> textures;
  std::vector<KitSubModel> subModels;  // 1 to 4 levels
};

// Where the parts of a built file sit, so tests can damage exact fields.
struct KitModelLayout {
  std::vector<size_t> textureHeaders;   // offset of each texture header
  std::vector<size_t> subHeaders;       // offset of each sub-model header
  std::vector<size_t> subData;          // offset of each data block
  // Within a data block: where each array starts.
  struct Arrays { size_t vertices, normals, faces, groups, rec12, rec8, rec80, materials; };
  std::vector<Arrays> arrays;
};

// The class code of four letters ("gnrc" → 0x676e7263).
uint32_t kit_ClassCode(const char* letters);

// Builds the file image. False (with a reason) for names that do not fit
// their fields or a texture whose texel count does not match its size.
bool kit_Model3diBuild(const KitModel& model, std::vector<uint8_t>* out, std::string* error,
                       KitModelLayout* layout = nullptr);
bool kit_Model3diWrite(const std::string& path, const KitModel& model, std::string* error);

// A box of half-size `half` (16.16 units), one group, six flat-coloured
// sides of two faces each, class "gnrc".
KitModel kit_Model3diBox(const std::string& name, int32_t half);
// A quad of two faces with one textured material on a size × size texture
// (a checker of palette indices 1 and 2), class "gnrc".
KitModel kit_Model3diQuad(const std::string& name, uint16_t size);
// Two groups: a root box part and a child part on a pivot one unit up,
// vertices in model space, class "bldg".
KitModel kit_Model3diJointed(const std::string& name);
// A quad of class "efct" whose one material is animated over `frames`
// materials (each a shade darker), with the sub-model's frame count and
// period set: an effect that lives frames x period ticks.
KitModel kit_Model3diEffect(const std::string& name, uint8_t frames, int16_t period, uint8_t r, uint8_t g,
                            uint8_t b);
// The jointed model as a decoration (class "gnrc"): its second part is
// marked, so blasts blow it off.
KitModel kit_Model3diBreakable(const std::string& name);
