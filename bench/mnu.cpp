// The menus' per-frame draw and the text box against copies of the same
// work done the plain way: memcpy of a whole frame, and the font's own text
// blit of lines split beforehand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_menus.h"
#include "frontend/mnu.h"
#include "frontend/tbox.h"
#include "gfx2d/vfont.h"

namespace {

using benchmenus::H;
using benchmenus::W;

// The sample menus, started once.
bool startMenus() {
  static const bool ok = benchmenus::StartSampleMenus("br2_bench_mnu");
  return ok;
}

// Text of n characters in words, with line ends where a box of the width
// breaks it, so that the box lays out exactly these lines.
std::vector<std::string> lines(const VFont* font, int width, size_t n) {
  std::vector<std::string> out(1);
  const char* words[] = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT", "GOLF", "HOTEL"};
  size_t total = 0;
  for (int i = 0; total < n; i++) {
    std::string w = words[i % 8];
    std::string next = out.back().empty() ? w : out.back() + " " + w;
    if (VFONT_TEXTWIDTH(font, next.c_str()) > width) {
      out.emplace_back(w);
      total += w.size() + 1;
    } else {
      total += next.size() - out.back().size();
      out.back() = next;
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& ls, size_t n) {
  std::string t;
  for (const std::string& l : ls) t += l + "\n";
  t.resize(std::min(t.size(), n));
  return t;
}

void BM_Memcpy640x480(benchmark::State& st) { benchmenus::MemcpyFrame(st); }
BENCHMARK(BM_Memcpy640x480);

// A busy menu frame: the whole screen restored, the sample's largest menu
// drawn, two full text boxes.
void BM_MenuDrawBusy(benchmark::State& st) {
  if (!startMenus()) {
    st.SkipWithError("sample menus did not start");
    return;
  }
  MnuMenu* largest = nullptr;
  for (int i = 0; i < mnu_lists.menuCount; i++)
    if (!largest || mnu_lists.menus[i].filled > largest->filled) largest = &mnu_lists.menus[i];
  MNU_SETMENU(largest);
  mnu_rt.stage = MNU_ACTIVE;
  for (int i = 0; i < largest->filled; i++)
    if (largest->buttons[i]->state == MNU_INACTIVE) largest->buttons[i]->state = MNU_NORMAL;
  const MnuFont* font = MNU_FINDFONT("LCD10N");
  const std::string text = joined(lines(font->font, 290, 2000), 2000);
  st.counters["buttons"] = largest->filled;
  for (auto _ : st) {
    MNU_ADDDIRTYRECT(0, 0, W - 1, H - 1);
    MNU_DRAW();
    text_DrawBox(10, 60, 300, 400, text.c_str(), font, 0xFFFFFF, 0);
    text_DrawBox(330, 60, 300, 400, text.c_str(), font, 0xFFFFFF, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MenuDrawBusy);

// The same frame without the text boxes.
void BM_MenuDrawButtonsOnly(benchmark::State& st) {
  if (!startMenus()) {
    st.SkipWithError("sample menus did not start");
    return;
  }
  for (auto _ : st) {
    MNU_ADDDIRTYRECT(0, 0, W - 1, H - 1);
    MNU_DRAW();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MenuDrawButtonsOnly);

void BM_TextDrawBox3999(benchmark::State& st) {
  if (!startMenus()) {
    st.SkipWithError("sample menus did not start");
    return;
  }
  const MnuFont* font = MNU_FINDFONT("LCD10N");
  const std::string text = joined(lines(font->font, 620, 3999), 3999);
  int n = 0;
  for (auto _ : st) {
    n = text_DrawBox(10, 10, 620, 2000, text.c_str(), font, 0xFFFFFF, 0);
    benchmark::ClobberMemory();
  }
  st.counters["lines"] = n;
}
BENCHMARK(BM_TextDrawBox3999);

void BM_BlitTextPreSplit3999(benchmark::State& st) {
  if (!startMenus()) {
    st.SkipWithError("sample menus did not start");
    return;
  }
  const MnuFont* font = MNU_FINDFONT("LCD10N");
  std::vector<std::string> ls = lines(font->font, 620, 3999);
  int ha = 0;
  VFONT_GETMETRIX(font->font, "A", nullptr, &ha);
  for (auto _ : st) {
    int y = 10;
    for (const std::string& l : ls) {
      FONT_BLITTEXT(font->font, l.c_str(), 10, y, 0xFFFFFF);
      y += ha + 4;
    }
    benchmark::ClobberMemory();
  }
  st.counters["lines"] = double(ls.size());
}
BENCHMARK(BM_BlitTextPreSplit3999);

}  // namespace
