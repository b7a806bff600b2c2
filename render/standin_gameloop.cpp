// Stand-in until the model renderer's sprites land: nothing is drawn. Weak,
// so the real definition replaces it.
#include "render/rend.h"
#include "render/view.h"

__attribute__((weak)) void rend_DrawSprite(ViewRecord*, ModelEntry*, int32_t, int32_t, int32_t, int32_t) {}
