// Stand-ins until the command and local player module (the gun in hand) and
// the game loop (the weather) land: nothing is drawn. Weak, so the real
// definitions replace them.
#include "render/standin_models.h"

__attribute__((weak)) void player_DrawGun() {}
#if !__has_include("world/wthr.h")
__attribute__((weak)) void wthr_Draw(ViewRecord*) {}
#endif
