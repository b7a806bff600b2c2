// Stand-in until the in-game font and the commander's map land. Weak, so the
// real definitions replace them.
#include "hud/cmap.h"
#include "shell/standin_decls.h"

__attribute__((weak)) void font_Clear(HudFont*) {}
__attribute__((weak)) HudFont* hud_FontSmall() { return nullptr; }
__attribute__((weak)) HudFont* hud_FontLarge() { return nullptr; }
__attribute__((weak)) void cmap_Init() {}
