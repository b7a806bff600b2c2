// Stand-in until the model renderer draws sprites: nothing is drawn.
#include "render/rend.h"

__attribute__((weak)) void rend_DrawSprite(ViewRecord*, ModelEntry*, int32_t, int32_t, int32_t, int32_t) {}
