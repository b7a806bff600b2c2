// The menu definition reader over an archive in memory holding the fuzzed
// "br2.mnu", one image and one font; then every menu is shown, drawn and
// clicked through.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "frontend/mnu.h"
#include "gfx2d/vblit.h"
#include "shell/input.h"
#include "tools/kit/pff.h"
#include "tools/kit/sample.h"
#include "tools/kit/tga.h"

namespace {

// Packs the input with a small image and a font into an in-memory archive, makes that archive
// current, and loads the input as a menu definition. Each loaded menu is then made active, has its
// buttons moved over, pressed and released, and is drawn with a static 640 x 480 buffer as the
// screen. Menu state, dirty rectangles and the current archive are global, so they are reset
// before the input ends.
std::vector<KitPffEntry> artEntries() {
  KitTga t;
  t.width = 16;
  t.height = 64;
  t.pixels.assign(16 * 64, 0xFF8040C0u);
  return {{"img.tga", kit_EncodeTga(t), false}, {"font.pcx", kit_SampleMenuFontFile(), false}};
}

// Takes a 64-bit sum because menu coordinates added as int could overflow: 2147483647 + 1 comes
// back as 2147483647.
int clampInt(int64_t v) { return int(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint32_t screen[640 * 480];
  static const std::vector<KitPffEntry> art = artEntries();
  static bool ready = [] {
    mem_SetHeapSizes(64u << 20, 1u << 20, 4u << 20);
    return mem_Init() == 0 && mem_InitTempMem() == 0 && mem_InitSysMem() == 0;
  }();
  if (!ready || size > (1u << 16)) return 0;
  std::vector<KitPffEntry> entries = art;
  entries.push_back({"br2.mnu", std::vector<uint8_t>(data, data + size), false});
  std::vector<uint8_t> image;
  if (!kit_PffBuild(entries, &image, nullptr)) return 0;
  PffArchive* archive = pff_OpenMemory(image.data(), image.size(), "fuzz.pff");
  if (!archive) return 0;
  file_SetCurrentArchive(archive);
  VBLIT_SETSCREEN(screen);
  char error[200];
  if (MNU_LOADMNUMEMORY(data, size, error, sizeof error)) {
    mnu_CheckRequired(error, sizeof error);
    for (int i = 0; i < mnu_lists.menuCount; i++) {
      MNU_SETMENU(&mnu_lists.menus[i]);
      mnu_rt.stage = MNU_ACTIVE;
      for (int k = 0; k < mnu_lists.menus[i].filled; k++) {
        const MnuButton* b = mnu_lists.menus[i].buttons[k];
        // A point just inside the button; far-off buttons clamp to the int range.
        input_mouse.reportedX = clampInt(int64_t(b->ap ? b->ap->curX : 0) + b->x + 1);
        input_mouse.reportedY = clampInt(int64_t(b->ap ? b->ap->curY : 0) + b->y + 1);
        MNU_MOUSEEVENT(MOUSEEV_MOVE);
        MNU_MOUSEEVENT(MOUSEEV_LDOWN);
        MNU_MOUSEEVENT(MOUSEEV_MOVE);
        MNU_MOUSEEVENT(MOUSEEV_LUP);
      }
      // Reaches past the 640 x 480 screen on all sides, so the whole of it counts as needing a
      // redraw.
      MNU_ADDDIRTYRECT(-5000, -5000, 5000, 5000);
      MNU_DRAW();
    }
    MNU_FREEALL();
  }
  mnu_rt = MnuRuntime{};
  MNU_RESETDIRTYRECT();
  // The archive is detached before it is closed, so the file layer is not left with a closed
  // archive as its current one.
  file_SetCurrentArchive(nullptr);
  pff_Close(archive);
  return 0;
}
