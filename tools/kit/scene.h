// Scene renderer: draws a named scene headless with the real renderer into
// cleared buffers, for a person to look at (PPM) and for the golden-frame
// tests. Each scene is one row of the table in scene.cpp; a renderer module
// adds its scenes in its own file (scene_<area>.cpp) and one line there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/view.h"

// The frame a scene draws into: cleared colour (black) and depth (farthest),
// and the view record set up over all of it with the scene's camera.
struct KitSceneFrame {
  int width = 0, height = 0;
  std::vector<uint32_t> colour;
  std::vector<int32_t> depth;
  ViewRecord* view = nullptr;
  // Sets the view up over the whole frame with this camera.
  void SetCamera(int32_t x, int32_t y, int32_t z, uint32_t yaw, uint32_t pitch, uint32_t roll, int fov);
};

using KitSceneFn = void (*)(KitSceneFrame* frame);

struct KitScene {
  const char* name;
  const char* help;
  KitSceneFn draw;
};

// The scenes of the rasteriser and scan converter (scene_raster.cpp).
void kit_ScenePolys(KitSceneFrame* frame);
void kit_SceneScan(KitSceneFrame* frame);
// The scenes of the model renderer and classes (scene_models.cpp).
void kit_SceneModels(KitSceneFrame* frame);
void kit_SceneSoldier(KitSceneFrame* frame);
void kit_SceneLod(KitSceneFrame* frame);

// The scenes of the terrain view over the hills (scene_terrain.cpp).
void kit_SceneLake(KitSceneFrame* frame);
void kit_SceneFog(KitSceneFrame* frame);
void kit_SceneUnderwater(KitSceneFrame* frame);
void kit_SceneUp(KitSceneFrame* frame);
void kit_SceneDown(KitSceneFrame* frame);
void kit_SceneEdge(KitSceneFrame* frame);
void kit_SceneHigh(KitSceneFrame* frame);
void kit_SceneZoom(KitSceneFrame* frame);
void kit_SceneOdd(KitSceneFrame* frame);

// The scene table.
const std::vector<KitScene>& kit_Scenes();
// Renders a scene into rgb (0x00RRGGBB, width x height). False for an
// unknown name or a size outside 1x1..1280x960.
bool kit_RenderScene(const std::string& name, int width, int height, std::vector<uint32_t>* rgb);
// Writes a binary PPM (P6).
bool kit_WritePpm(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb);
// Reads a binary PPM written by kit_WritePpm; false when it is not one.
bool kit_ReadPpm(const std::string& path, int* width, int* height, std::vector<uint32_t>* rgb);

// br2kit scene NAME FILE.ppm [WxH] | br2kit scene --list
int kit_CmdScene(int argc, char** argv);
