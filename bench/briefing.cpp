// One briefing frame (the map with its route, 50 icons and their numbers,
// 3999 characters of briefing text, every button) against memcpy of a whole
// 640x480 frame.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_menus.h"
#include "frontend/cs.h"
#include "frontend/mb.h"
#include "frontend/mnu.h"
#include "tools/kit/sample_menupath.h"

namespace {

using benchmenus::H;
using benchmenus::W;

bool startBriefing() {
  static const bool ok = [] {
    if (!benchmenus::StartSampleMenus("br2_bench_briefing")) return false;
    cs_Init();
    cs_Exit();
    mb_SetMission(kit_menupath::QUICK, 0, nullptr);
    mb_Init();
    if (!mb_state.map.pixels) return false;
    // 50 points over the view: a route of kinds 1..3 and objects of 4..8.
    for (int i = 0; i < MB_POINTS; ++i)
      mb_state.points[i] = {1 + i % 8, 30 + (i * 37) % 200, 30 + (i * 53) % 200, i % 4};
    mb_state.pointCount = MB_POINTS;
    std::string text;
    const char* words[] = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT", "GOLF", "HOTEL"};
    for (int i = 0; text.size() < 3999; ++i) text += std::string(words[i % 8]) + " ";
    text.resize(3999);
    MNU_SETBUTTONTEXT(MNU_FINDBUTTONS("but_mb_mbrct"), text.c_str());
    mnu_rt.stage = MNU_ACTIVE;
    return true;
  }();
  return ok;
}

void BM_Memcpy640x480(benchmark::State& st) { benchmenus::MemcpyFrame(st); }
BENCHMARK(BM_Memcpy640x480);

void BM_BriefingFrame(benchmark::State& st) {
  if (!startBriefing()) {
    st.SkipWithError("the sample briefing did not start");
    return;
  }
  for (auto _ : st) {
    MNU_ADDDIRTYRECT(0, 0, W - 1, H - 1);
    MNU_DRAW();
    benchmark::ClobberMemory();
  }
  st.counters["points"] = mb_state.pointCount;
}
BENCHMARK(BM_BriefingFrame);

}  // namespace
