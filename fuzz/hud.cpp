// "hud.def" bytes, then one full HUD (every box and page on) drawn into a
// 320x240 surface inside a guarded buffer: a layout place that escapes the
// clipping writes into the guard, which is checked after every frame.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/mem.h"
#include "core/session.h"
#include "gfx2d/surf.h"
#include "gfx2d/tex.h"
#include "hud/font.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "session/msg.h"
#include "shell/app.h"
#include "tools/kit/fontimg.h"
#include "tools/kit/hud.h"
#include "world/dcb.h"
#include "world/obj.h"
#include "world/player.h"

namespace {

// Parses the input as a 320-wide HUD layout, draws the HUD twice into a surface surrounded by
// pattern cells, and aborts if a surrounding cell has changed. Set-up runs once per process and
// leaves heaps, font, images, text sources and world objects in place for later inputs. The HUD
// gets its texts and numbers from a table of callbacks, some of which read the globals here, so
// changing a global between frames changes what they return.
constexpr int kW = 320, kH = 240, kPitch = 352, kGuardRows = 8;
constexpr uint32_t kGuard = 0x5a5a5a5au;

MsgScoreboard g_board;
DCB* g_nav;
int g_paused;

// Ages 0 to 15 pick a text; outside that range the result is null and the colour is left
// unwritten.
const char* line(int, int age, uint32_t* colour) {
  static const char* const kLines[16] = {"alpha", "bravo", "charlie", "delta", "echo", "fox", "golf", "hotel",
                                         "india", "juliet", "kilo", "lima", "mike", "nov", "oscar", "papa"};
  if (age < 0 || age >= 16) return nullptr;
  *colour = 0xffffff;
  return kLines[age];
}

// Entries are matched to the members of HudSources by position, so their order must follow that
// struct. The marker and pause callbacks read their globals when called, so the table can stay
// constant.
const HudSources kSources = {
    [](PlayerWeaponReadout* out) { *out = PlayerWeaponReadout{"gun", 1, 3, 7, 1, 30, 1}; },
    []() { return g_nav; },
    line,
    []() { return 1; },
    []() { return "Say"; },
    []() { return "some words"; },
    [](uint32_t* w, uint32_t* l) { *w = *l = 0xffffffffu; },
    []() { return int32_t(1440); },
    []() { return int32_t(5); },
    []() { return int32_t(65); },
    []() { return int32_t(9); },
    []() { return 1; },
    []() -> const MsgScoreboard* { return &g_board; },
    []() { return 1; },
    []() { return g_paused; },
    [](const char*) {},
    [](int32_t, int32_t, int32_t) {},
};

bool setUp() {
  mem_SetHeapSizes(64u << 20, 1u << 20, 1u << 20);
  if (mem_Init() != 0) return false;
  surf_SetTextHooks(font_DrawText, font_DrawTextRight, font_DrawTextCentred);
  // A small in-game font: codes 0..47 as solid blocks.
  std::vector<std::vector<KitGlyph>> bands(8);
  // Sixteen codes to a band: code 37 goes to band 2, with 2 + 37 % 3 = 3 as its first argument.
  for (int c = 0; c < 128; c++) bands[size_t(c / 16)].push_back(kit_SolidGlyph(2 + c % 3, 5, 200));
  const std::vector<uint8_t> fontFile = kit_EncodePcx8(kit_HudFontImage(bands, 8, 6));
  TexImage8 tex;
  tex_ClearPcx(&tex);
  if (tex_DecodePcx(&tex, fontFile.data(), fontFile.size(), "f_sml320.pcx") != TEX_OK) return false;
  font_Adopt(hud_FontSmall(), &tex, FONT_HAS_GLYPHS);
  tex_FreePcx(&tex);
  // The sample images for 320, through the PCX reader.
  static std::vector<KitHudFile> files = kit_HudFiles({kW});
  HudImageData images{};
  for (KitHudFile& f : files) {
    static const char* const kNames[6] = {"DHT320G.pcx", "DHB320G.pcx", "weap320.pcx",
                                          "pos320.pcx",  "itm320.pcx",  "rad320.pcx"};
    for (int i = 0; i < 6; i++)
      if (f.name == kNames[i]) {
        // Only pointers are stored, into the static file list, so the bytes outlive this function.
        // The slot is the name's position in kNames; a slot with no matching file stays null with
        // size 0.
        images.data[i] = f.data.data();
        images.size[i] = f.data.size();
      }
  }
  hud_LoadImagesFromMemory(&images);
  hud_SetSources(&kSources);
  app_display.width = kW;
  app_display.height = kH;
  g_session.multiplayer = 1;
  g_session.gameType = 3;
  dcb_ResetWorld();
  DCB* me = dcb_At(DCB_ORGANICS, 0);
  me->itemIndex = 1;
  me->serial = 1;
  me->control = DCB_C_CROUCH;
  obj_SetLocalSoldier(me);
  g_nav = dcb_At(DCB_MARKERS, 0);
  g_nav->itemIndex = 1;
  g_nav->serial = 2;
  g_nav->x = 4000 << 16;
  g_nav->y = -3000 << 16;
  g_board.count = 70;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setUp();
  if (!ready) return 0;
  std::vector<uint8_t> def(data, data + size);
  hud_ParseLayout(def.data(), def.size(), kW);
  static std::vector<uint32_t> buf;
  // Refilled for each input: 352 x 256 = 90112 cells, with 8 rows above and below the picture and
  // 32 cells to the right of each row.
  buf.assign(size_t(kPitch) * (kH + 2 * kGuardRows), kGuard);
  static DrawSurface s;
  surf_Clear(&s);
  if (!surf_Bind(&s, DrawSurfaceDesc{kW, kH, kPitch * 4, buf.data() + kPitch * kGuardRows, nullptr})) std::abort();
  HudFlags* f = hud_Flags();
  f->escapeBox = f->oldMessages = f->audioMacros = f->goals = 1;
  // The leading layout bytes double as selectors, with 0 used when the input is too short; a third
  // byte of 5 gives score page 5 % 3 - 1 = 1.
  g_session.gameType = size ? data[0] % 10 : 0;
  g_board.winner = uint8_t(size > 1 ? data[1] % 5 : 0);
  hud_SetScorePage(size > 2 ? data[2] % 3 - 1 : 0);
  player_State()->weapon = size > 3 ? data[3] % 64 : 0;
  for (int pass = 0; pass < 2; pass++) {
    g_paused = pass;
    f->escapeBox = pass;  // the end box and scoreboard show without it
    hud_DrawOn(&s);
  }
  for (int y = 0; y < kH + 2 * kGuardRows; y++)
    for (int x = 0; x < kPitch; x++) {
      const bool inside = y >= kGuardRows && y < kGuardRows + kH && x < kW;
      if (!inside && buf[size_t(y) * kPitch + size_t(x)] != kGuard) std::abort();
    }
  return 0;
}
