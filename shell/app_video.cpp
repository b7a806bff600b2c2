// The display availability list, the renderer and resolution switch and the
// frame present.
#include <cstring>

#include "platform/plat.h"
#include "render/hw3d.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "shell/vid.h"

// Keeps app_display, the record of which modes can be shown and which one is in use, and brings
// finished frames to the screen accordingly. app_DetectDisplayModes has to run first, because
// app_SetVideoMode refuses a change to a renderer that detection left unmarked. A successful
// switch stores the renderer, resolution and size, and app_PresentFrame reads them to choose
// between a window repaint and a row copy into the hw3d driver's surface.
AppDisplay app_display;

namespace {

uint32_t g_fogColour = 0;

struct Size {
  int w, h;
};
const Size kResolutions[8] = {{0, 0},     {320, 240}, {400, 300},  {512, 384},
                              {640, 480}, {800, 600}, {1024, 768}, {1280, 960}};

// Looks at sizes 1 to 6, the same ones app_SetVideoMode accepts without force.
bool anyMarked(int renderer) {
  for (int r = 1; r <= 6; ++r)
    if (app_display.resAvailable[renderer][r]) return true;
  return false;
}

}  // namespace

// Index 0 is a placeholder and is refused, so valid numbers run from 1 to 7. Either pointer may be
// null when the caller wants one dimension only.
bool app_ResolutionSize(int resolution, int* width, int* height) {
  if (resolution < 1 || resolution > 7) return false;
  if (width) *width = kResolutions[resolution].w;
  if (height) *height = kResolutions[resolution].h;
  return true;
}

// Only stores the colour; the driver receives it when app_SetVideoMode next changes over to
// renderer 2.
void app_SetFogColour(uint32_t colour) { g_fogColour = colour; }

void app_ModeEnumCallback(const VidMode& mode, void*) {
  if (mode.bpp != 32) return;
  int32_t* row = app_display.resAvailable[1];
  const int w = mode.width, h = mode.height;
  if (w == 320 && h == 240) row[1] = 1;
  if (w == 400 && h == 300) row[2] = 1;
  if (w == 512 && h == 384) row[3] = row[2] = 1;
  // One display mode can vouch for smaller sizes too: finding 640x480 marks entries 4, 3 and 2,
  // while 320x240 needs a mode of its own.
  if (w == 640 && h == 480) row[4] = row[3] = row[2] = 1;
  if (w == 800 && h == 600) row[5] = 1;
  if (w == 1024 && h == 768) row[6] = 1;
  if (w == 1280 && h == 960) row[7] = 1;
}

void app_DetectDisplayModes() {
  // Both tables are cleared first, so a repeated detection cannot keep marks from an earlier one.
  std::memset(app_display.rendererAvailable, 0, sizeof app_display.rendererAvailable);
  std::memset(app_display.resAvailable, 0, sizeof app_display.resAvailable);
  // Windowed modes are always possible.
  app_display.rendererAvailable[0] = 1;
  for (int r = 1; r <= 6; ++r) app_display.resAvailable[0][r] = 1;

  vid_EnumModes(app_ModeEnumCallback, nullptr);
  app_display.rendererAvailable[1] = anyMarked(1) ? 1 : 0;

  // If the driver does not load, row 2 and its renderer flag keep the zeros from the clearing
  // above.
  if (hw3d_Load(sys_config.instance, 0, "HW_D3D.DLL") == 0) {
    Hw3dDescriptor* d = hw3d_Driver();
    if (d && d->probeMode) {
      if (d->probeMode(640, 480, 32, 0) == 0) app_display.resAvailable[2][4] = 1;
      if (d->probeMode(800, 600, 32, 0) == 0) app_display.resAvailable[2][5] = 1;
      if (d->probeMode(1024, 768, 32, 0) == 0) app_display.resAvailable[2][6] = 1;
    }
    app_display.rendererAvailable[2] = anyMarked(2) ? 1 : 0;
  }
}

int app_SetVideoMode(int renderer, int resolution, int force) {
  // Asking for the current pair succeeds without touching the display, even with force set.
  if (renderer == app_display.renderer && resolution == app_display.resolution) return 1;
  if (resolution == 0) return 0;
  // Both values index the tables: anything outside them is refused.
  if (renderer < 0 || renderer >= APP_RENDERERS || resolution < 1 || resolution > 7) return 0;
  if (renderer != app_display.renderer && !app_display.rendererAvailable[renderer]) return 0;
  // Force skips the check of the size but not the renderer check above. Size 7, 1280x960, gets
  // through here only with force.
  if (!force && (resolution > 6 || !app_display.resAvailable[renderer][resolution])) return 0;

  const int w = kResolutions[resolution].w, h = kResolutions[resolution].h;
  const bool changed = renderer != app_display.renderer;
  Hw3dDescriptor* d = hw3d_Driver();
  // Renderer 2 is released before every real switch, even one that stays on it with a new size;
  // the branch below then activates it again.
  if (app_display.renderer == 2) hw3d_Deactivate();

  int ok = 0;
  if (renderer == 0) {
    ok = vid_SetMode(w, h, true);
  } else if (renderer == 1) {
    ok = vid_SetMode(w, h, false);
  } else {
    ok = hw3d_Activate();
    if (ok == 0 && changed) ok = vid_SetMode(w, h, true);
    if (ok == 0 && d) {
      if (d->setMode) d->setMode(w, h, 32, 1);
      if (d->setState) d->setState(-1024);
      if (changed) {
        if (d->setState) d->setState(0x31);
        if (d->setState2) d->setState2(6, 1);
        // The colour is split into 8-bit parts from the top down: 0x336699 goes out as 51, 102,
        // 153.
        if (d->fogColour)
          d->fogColour(int((g_fogColour >> 16) & 0xFF), int((g_fogColour >> 8) & 0xFF), int(g_fogColour & 0xFF));
        if (d->setState2) d->setState2(6, 1);
      }
    }
  }
  // A mode the display cannot take is a refusal, not a success.
  if (ok != 0) return 0;

  app_display.renderer = renderer;
  app_display.resolution = resolution;
  app_display.width = w;
  app_display.height = h;
  return 1;
}

// Copies rows first to last - 1. Source rows are packed at the display width, while destination
// rows start destinationPitch bytes apart: at width 640 a row is 2560 bytes, and with a pitch of
// 4096 the other 1536 stay untouched.
void app_CopyFrameRows(const uint32_t* source, uint32_t* destination, int destinationPitch, int first,
                       int last) {
  if (!source || !destination || first >= last || first < 0) return;
  const size_t w = size_t(app_display.width > 0 ? app_display.width : 0);
  // A row must fit its pitch, or the rows overlap (or go before the buffer).
  if (destinationPitch < 0 || size_t(destinationPitch) < w * 4) return;
  for (int y = first; y < last; ++y) {
    const uint32_t* s = source + size_t(y) * w;
    auto* d = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(destination) + size_t(y) * size_t(destinationPitch));
    std::memcpy(d, s, w * 4);
  }
}

void app_PresentFrame() {
  if (app_display.renderer != 2) {
    vid_Repaint();
    return;
  }
  Hw3dDescriptor* d = hw3d_Driver();
  if (!d || !d->lockColour) return;
  Hw3dSurface surface{};
  // Returning here leaves the surface unpresented, so the previous picture stays for this frame.
  if (d->lockColour(&surface) != 0 || !surface.pixels) return;
  // The draw surface lies over the frame buffer, packed rows of the width.
  app_CopyFrameRows(static_cast<const uint32_t*>(vid_GetFrameBuffer()), static_cast<uint32_t*>(surface.pixels),
                    surface.pitch, 0, app_display.height);
  if (d->unlockColour) d->unlockColour();
  if (d->present) d->present();
}
