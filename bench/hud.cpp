// A whole HUD frame (strips, icons, texts and the full-screen end
// scoreboard) against memcpy of the same frame.
#include <benchmark/benchmark.h>

#include <cstdint>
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
#include "tools/kit/deffile.h"
#include "tools/kit/fontimg.h"
#include "tools/kit/hud.h"
#include "world/dcb.h"
#include "world/obj.h"
#include "world/player.h"

namespace {

MsgScoreboard g_board;

// Gives a text for ages 0 to 15 and null from 16 on, which bounds the chat lines whatever the
// first argument is. The colour is written in both cases.
const char* line(int, int age, uint32_t* colour) {
  *colour = 0xffffff;
  return age < 16 ? "a line of chat words" : nullptr;
}

// Fixed answers, so that every frame is drawn from the same state. The entries are matched by
// position and must follow the member order of HudSources. The table has static lifetime because
// hud_SetSources is given its address.
const HudSources kSources = {
    [](PlayerWeaponReadout* out) { *out = PlayerWeaponReadout{"gun", 1, 3, 17, 1, 30, 1}; },
    []() -> DCB* { return nullptr; },
    line,
    []() { return 0; },
    []() { return ""; },
    []() { return ""; },
    [](uint32_t* w, uint32_t* l) { *w = *l = 0; },
    []() { return int32_t(0); },
    []() { return int32_t(0); },
    []() { return int32_t(0); },
    []() { return int32_t(0); },
    []() { return 1; },
    []() -> const MsgScoreboard* { return &g_board; },
    []() { return 0; },
    []() { return 0; },
    [](const char*) {},
    [](int32_t, int32_t, int32_t) {},
};

void setUpOnce() {
  // The static initialiser runs once per process, however many Hud objects the benchmarks build.
  static bool done = [] {
    mem_SetHeapSizes(64u << 20, 1u << 20, 1u << 20);
    mem_Init();
    surf_SetTextHooks(font_DrawText, font_DrawTextRight, font_DrawTextCentred);
    std::vector<std::vector<KitGlyph>> bands(8);
    // Sixteen characters go to each of the 8 bands: character 65 lands in band 4, and 127 in band
    // 7.
    for (int c = 0; c < 128; c++) bands[size_t(c / 16)].push_back(kit_SolidGlyph(5, 9, 200));
    const std::vector<uint8_t> file = kit_EncodePcx8(kit_HudFontImage(bands, 12, 10));
    TexImage8 tex;
    tex_ClearPcx(&tex);
    tex_DecodePcx(&tex, file.data(), file.size(), "font.pcx");
    font_Adopt(hud_FontSmall(), &tex, FONT_HAS_GLYPHS);
    // The decoded image is released only after font_Adopt has taken the glyphs from it.
    tex_FreePcx(&tex);
    hud_SetSources(&kSources);
    dcb_ResetWorld();
    DCB* me = dcb_At(DCB_ORGANICS, 0);
    me->itemIndex = 1;
    me->serial = 1;
    me->health = 100;
    std::strcpy(me->name, "Someone");
    obj_SetLocalSoldier(me);
    player_State()->weapon = 27;
    g_session.multiplayer = 1;
    g_session.gameType = 1;
    g_board.count = 16;
    return true;
  }();
  (void)done;
}

// One HUD screen of the given size. s points into px, so px must not be resized, and a copied Hud
// would still draw into the first one's pixels. px is declared before copy because copy takes its
// size from it.
struct Hud {
  std::vector<uint32_t> px, copy;
  DrawSurface s{};
  explicit Hud(int w, int h) : px(size_t(w) * size_t(h), 0x00406080u), copy(px.size()) {
    setUpOnce();
    app_display.width = w;
    app_display.height = h;
    std::vector<KitHudFile> files = kit_HudFiles({w});
    HudImageData images{};
    // File 0 is skipped and files 1 to 6 fill image slots 0 to 5. The slots hold bare pointers, so
    // files must stay alive through the load call.
    for (size_t i = 1; i < files.size() && i <= 6; i++) {
      images.data[i - 1] = files[i].data.data();
      images.size[i - 1] = files[i].data.size();
    }
    hud_LoadImagesFromMemory(&images);
    std::string def = kit_DefFileText(kit_HudDefLines({kit_HudSampleBlock(w)}));
    std::vector<uint8_t> bytes(def.begin(), def.end());
    // The layout is parsed for the same width its block was built for.
    hud_ParseLayout(bytes.data(), bytes.size(), w);
    surf_Clear(&s);
    surf_Bind(&s, DrawSurfaceDesc{w, h, w * 4, px.data(), nullptr});
  }
};

void BM_HudFrame(benchmark::State& state) {
  Hud h(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    hud_DrawOn(&h.s);
    benchmark::ClobberMemory();
  }
  // Counts the whole frame, whatever share of it the HUD touches, so the rate can be set against
  // the memcpy: 4,915,200 bytes at 1280x960.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(h.px.size()) * 4);
}

void BM_FrameMemcpy(benchmark::State& state) {
  // Builds the full HUD as well, so both benchmarks start from the same set-up and frame size,
  // outside the timed loop.
  Hud h(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    std::memcpy(h.copy.data(), h.px.data(), h.px.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(h.px.size()) * 4);
}

}  // namespace

BENCHMARK(BM_FrameMemcpy)->Args({640, 480})->Args({1280, 960});
BENCHMARK(BM_HudFrame)->Args({640, 480})->Args({1280, 960});
