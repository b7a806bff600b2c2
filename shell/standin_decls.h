// Declarations of what the start-up calls in modules that are being written
// now on their own branches. Each block takes the module's real header as
// soon as it is in the tree; until then it declares the few functions the
// start-up needs, and <folder>/standin_startup.cpp serves them with weak
// stand-ins. Temporary: replaced by the real includes once the modules land.
#pragma once
#include <cstdint>

struct StringTable;

// World: skeletal-animation cache, command table, item definitions, weapon
// tables.
#if __has_include("world/ksa.h")
#include "world/ksa.h"
#else
void ksa_InitCache();
#endif
#if __has_include("world/cmd.h")
#include "world/cmd.h"
#else
void cmd_SortTable();
#endif
#if __has_include("world/item.h")
#include "world/item.h"
#else
int item_LoadDefs(const char* fileName, uint32_t key);
void item_LoadNames(const StringTable* table);
#endif
#if __has_include("world/wpn.h")
#include "world/wpn.h"
#else
void wpn_InitNames();
#endif

// Message layer: the built-in message table, sorted into id order.
#if __has_include("session/com.h")
#include "session/com.h"
#else
void com_InitMessageTable();
#endif

// Sound driver.
#if __has_include("audio/snd.h")
#include "audio/snd.h"
#else
int snd_InitDefault();
void snd_Shutdown();
int snd_SetEffect(int effect, int strength);
int snd_StopAll();
#endif

// Colour adjustment: the two gamma tables' working arrays.
#if __has_include("gfx2d/color.h")
#include "gfx2d/color.h"
#else
void color_SetGammaTables(uint8_t* up, uint8_t* down);
#endif

// The frame's draw surface and the menu drawing screen.
#if __has_include("gfx2d/surf.h")
#include "gfx2d/surf.h"
#else
struct DrawSurface;
struct DrawSurfaceDesc {
  int width, height;
  int pitch;
  uint32_t* pixels;
  int32_t* depth;
};
DrawSurface* surf_Frame();
bool surf_Bind(DrawSurface* s, const DrawSurfaceDesc& desc);
#endif
#if __has_include("gfx2d/vblit.h")
#include "gfx2d/vblit.h"
#else
void VBLIT_SETSURFACE(uint32_t* pixels);
#endif

// The two in-game font faces.
#if __has_include("hud/font.h")
#include "hud/font.h"
#else
struct HudFont;
void font_Clear(HudFont* font);
HudFont* hud_FontSmall();
HudFont* hud_FontLarge();
#endif
