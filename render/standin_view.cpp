// Stand-in until the command and local player module lands: the gun in hand
// is not drawn. Weak, so the real definition replaces it.
#include "render/standin_view.h"

__attribute__((weak)) void player_DrawGun() {}
