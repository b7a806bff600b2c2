// The model renderer.
#pragma once
#include <cstdint>

struct ModelEntry;
struct ViewRecord;

void rend_SetMmx(int on);  // selects the vertex transform
// A model drawn as a sprite facing the camera at a world point, scaled (16.16).
void rend_DrawSprite(ViewRecord* view, ModelEntry* model, int32_t x, int32_t y, int32_t z, int32_t scale);
