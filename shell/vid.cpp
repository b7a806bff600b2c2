#include "shell/vid.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/plat.h"
#include "shell/sys.h"

VidState vid_state;

namespace {

// The frame buffer: mode width x mode height x bpp / 8 bytes. The picture
// lies in its first rows as the game draws it: packed rows of the picture
// width, top-down (a smaller picture is centred only on the way out).
// It starts on a cache line, so the drawing threads' column ranges, which
// begin on lines of its rows, never share one.
struct FreeAligned {
  void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t{64}); }
};
std::unique_ptr<uint8_t[], FreeAligned> g_frame;

// Full screen: the display's picture at the mode size, into which a present
// copies the picture centred. A window shows the frame buffer stretched.
std::vector<uint32_t> g_surface;
int g_surfaceW = 0, g_surfaceH = 0;

// A window's 8- or 16-bit picture converted to 32 bits for the platform.
std::vector<uint32_t> g_convert;

int g_frameBpp = 0;             // the depth the frame buffer's rows have
bool g_frameIsSurface = false;  // full screen presents the frame buffer itself

uint32_t g_palette[256];
bool g_fullscreenActive = false;
int g_lastWindowed = 1;

void (*g_present)() = nullptr;

void resetPalette() {
  g_palette[0] = 0;
  for (int i = 1; i < 255; ++i) g_palette[i] = (uint32_t(i) << 16) | (uint32_t(i) << 8) | uint32_t(i);
  g_palette[255] = 0xFFFFFF;
}

// A fresh frame buffer starts black in both states: stale memory is never
// shown. Its rows keep the depth it was made with until the next mode.
void newFrame() {
  size_t bytes = size_t(vid_state.modeWidth) * size_t(vid_state.modeHeight) * size_t(vid_state.bpp / 8);
  g_frame.reset(new (std::align_val_t{64}) uint8_t[bytes ? bytes : 1]);
  std::memset(g_frame.get(), 0, bytes);
  g_frameBpp = vid_state.bpp;
}

// Row y of an 8- or 16-bit (5:5:5) frame buffer as width 32-bit pixels.
void convertRow(int y, uint32_t* dst, int width) {
  const uint8_t* row = g_frame.get() + size_t(y) * size_t(vid_state.pitch);
  if (g_frameBpp == 8) {
    for (int x = 0; x < width; ++x) dst[x] = g_palette[row[x]];
  } else {
    for (int x = 0; x < width; ++x) {
      uint32_t p = uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
      uint32_t r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
      dst[x] = (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
    }
  }
}

// The full-screen surface at the mode size, black when it is first needed.
void ensureSurface() {
  const size_t n = size_t(g_surfaceW) * size_t(g_surfaceH);
  if (g_surface.size() != n) g_surface.assign(n, 0);
}

// After a full-screen mode is set: a 32-bit picture that fills the mode has
// the surface's layout, so the frame buffer itself is presented and no
// separate surface is kept (one whole-frame copy fewer at every present).
// Any other picture is copied into a surface of its own.
void chooseSurface() {
  g_frameIsSurface = g_fullscreenActive && g_frameBpp == 32 && vid_state.pictureWidth == g_surfaceW &&
                     vid_state.pictureHeight == g_surfaceH && vid_state.pitch == g_surfaceW * 4;
  if (g_frameIsSurface)
    std::vector<uint32_t>().swap(g_surface);
  else
    ensureSurface();
}

// Window: the whole picture, stretched by the platform into the client area
// (the band is ignored, as a stretch redraws everything).
void presentWindow() {
  const int w = vid_state.pictureWidth, h = vid_state.pictureHeight;
  if (g_frameBpp == 32) {
    plat_Present(reinterpret_cast<const uint32_t*>(g_frame.get()), w, h, vid_state.pitch);
    return;
  }
  const size_t n = size_t(w) * size_t(h);
  if (g_convert.size() < n) g_convert.resize(n);
  for (int y = 0; y < h; ++y) convertRow(y, &g_convert[size_t(y) * size_t(w)], w);
  plat_Present(g_convert.data(), w, h, w * 4);
}

// Full screen: the band's rows into the surface, centred, then the surface.
// A picture that fills a 32-bit mode is presented whole from the frame buffer.
void presentSurface() {
  if (g_frameIsSurface) {
    plat_Present(reinterpret_cast<const uint32_t*>(g_frame.get()), g_surfaceW, g_surfaceH, vid_state.pitch);
    return;
  }
  ensureSurface();
  const int xo = (vid_state.modeWidth - vid_state.pictureWidth) / 2;
  const int yo = (vid_state.modeHeight - vid_state.pictureHeight) / 2;
  const int w = vid_state.pictureWidth;
  for (int y = vid_state.firstRow; y < vid_state.lastRow; ++y) {
    uint32_t* dst = &g_surface[size_t(y + yo) * size_t(g_surfaceW) + size_t(xo)];
    if (g_frameBpp == 32)
      std::memcpy(dst, g_frame.get() + size_t(y) * size_t(vid_state.pitch), size_t(w) * 4);
    else
      convertRow(y, dst, w);
  }
  plat_Present(g_surface.data(), g_surfaceW, g_surfaceH, g_surfaceW * 4);
}

// After the 320x240 fallback: 8-bit 320x240 pixels shown doubled as 640x480.
void presentDoubled() {
  ensureSurface();
  const uint8_t* fb = g_frame.get();
  for (int y = 0; y < 240; ++y) {
    uint32_t* d0 = &g_surface[size_t(2 * y) * 640];
    for (int x = 0; x < 320; ++x) {
      uint32_t p = g_palette[fb[size_t(y) * 320 + size_t(x)]];
      d0[2 * x] = d0[2 * x + 1] = p;
    }
    std::memcpy(d0 + 640, d0, 640 * 4);
  }
  plat_Present(g_surface.data(), 640, 480, 640 * 4);
}

}  // namespace

void vid_Init() {
  std::memset(&vid_state, 0, sizeof vid_state);
  g_frame.reset();
  g_surface.clear();
  g_surfaceW = g_surfaceH = 0;
  g_present = nullptr;
  g_frameIsSurface = false;
  g_fullscreenActive = false;
  g_lastWindowed = 1;
  resetPalette();
  vid_state.bpp = 8;
}

void vid_SetDepth(int bpp) {
  if (bpp == 8 || bpp == 16 || bpp == 32) vid_state.bpp = bpp;
}

int vid_SetModeRaw(int modeWidth, int modeHeight, int pictureWidth, int pictureHeight) {
  if (modeWidth <= 0 || modeHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0 ||
      pictureWidth > modeWidth || pictureHeight > modeHeight)
    return -1;
  if (vid_state.bpp == 0) vid_state.bpp = 32;
  if (!vid_state.windowed) {
    if (plat_SetDisplayMode(modeWidth, modeHeight, true) != 0) return -1;
    vid_state.pictureWidth = pictureWidth;
    vid_state.pictureHeight = pictureHeight;
    vid_state.modeWidth = modeWidth;
    vid_state.modeHeight = modeHeight;
    vid_state.redMask = 0xFF0000;
    vid_state.greenMask = 0xFF00;
    vid_state.blueMask = 0xFF;
    vid_state.alphaMask = 0xFF000000;
    vid_state.pitch = pictureWidth * (vid_state.bpp / 8);
    newFrame();
    g_surfaceW = modeWidth;
    g_surfaceH = modeHeight;
    g_surface.clear();
    vid_state.src = vid_state.dst = VidRect{0, 0, modeWidth, modeHeight};
    g_fullscreenActive = true;
    chooseSurface();
    sys_CaptureMouse();
    g_present = presentSurface;
  } else {
    if (plat_SetDisplayMode(pictureWidth, pictureHeight, false) != 0) return -1;
    vid_state.pictureWidth = pictureWidth;
    vid_state.pictureHeight = pictureHeight;
    vid_state.modeWidth = modeWidth;
    vid_state.modeHeight = modeHeight;
    if (!g_lastWindowed && g_fullscreenActive) {
      // Back from full screen: the desktop mode is restored by the platform;
      // the window returns to where it was created.
      g_fullscreenActive = false;
      g_surface.clear();
      g_surfaceW = g_surfaceH = 0;
      PlatRect r{sys_config.windowLeft, sys_config.windowTop, sys_config.windowRight,
                 sys_config.windowBottom};
      if (r.right > r.left && r.bottom > r.top) plat_MoveWindow(r);
    }
    vid_state.pitch = pictureWidth * (vid_state.bpp / 8);  // bytes
    if (vid_state.bpp == 16) {
      vid_state.redMask = 0x7C00;
      vid_state.greenMask = 0x3E0;
      vid_state.blueMask = 0x1F;
      vid_state.alphaMask = 0;
    } else {
      vid_state.redMask = 0xFF0000;
      vid_state.greenMask = 0xFF00;
      vid_state.blueMask = 0xFF;
      vid_state.alphaMask = 0xFF000000;
    }
    vid_state.src = vid_state.dst = VidRect{0, 0, modeWidth, modeHeight};
    newFrame();
    g_frameIsSurface = false;
    g_present = presentWindow;
    sys_ReleaseMouse();
  }
  g_lastWindowed = vid_state.windowed;
  vid_state.modeSet = 1;
  return 0;
}

int vid_SetModeOrDouble(int width, int height) {
  if (vid_SetModeRaw(width, height, width, height) == 0) return 0;
  if (width == 320 && !vid_state.windowed) {
    int bpp = vid_state.bpp;
    if (vid_SetModeRaw(640, 480, 640, 480) != 0) return -1;
    // The game draws 320x240 8-bit pixels; they are shown doubled.
    vid_state.bpp = bpp;
    vid_state.pictureWidth = 320;
    vid_state.pictureHeight = 240;
    vid_state.pitch = 320 * (bpp / 8);
    if (bpp == 8) g_present = presentDoubled;  // rows of 320 bytes, doubled on the way out
    chooseSurface();  // the smaller picture is centred or doubled in a surface
    return 0;
  }
  return -1;
}

int vid_SetMode(int width, int height, bool windowed) {
  vid_state.windowed = windowed ? 1 : 0;
  if (vid_SetModeRaw(width, height, width, height) == 0) return 0;
  if (width == 400 && height == 300) {
    if (vid_SetModeRaw(512, 384, 400, 300) == 0) return 0;
    return vid_SetModeRaw(640, 480, 400, 300);
  }
  if (width == 512 && height == 384) return vid_SetModeRaw(640, 480, 512, 384);
  return -1;
}

void* vid_GetFrameBuffer() { return g_frame.get(); }

void* vid_LockSurface(int* pitch) {
  if (!vid_state.modeSet) return nullptr;
  if (vid_state.windowed) {
    if (pitch) *pitch = vid_state.pitch;
    return g_frame.get();
  }
  if (g_frameIsSurface) {
    if (pitch) *pitch = vid_state.pitch;
    return g_frame.get();
  }
  if (g_surface.empty()) return nullptr;
  if (pitch) *pitch = g_surfaceW * 4;
  return g_surface.data();
}

void vid_UnlockSurface() {}

void vid_Present(int firstRow, int lastRow) {
  if (!sys_config.active.load() || !vid_state.modeSet || !g_present) return;
  if (lastRow > vid_state.pictureHeight) lastRow = vid_state.pictureHeight;
  if (firstRow < 0) firstRow = 0;
  if (firstRow >= lastRow) return;
  vid_state.firstRow = firstRow;
  vid_state.lastRow = lastRow;
  if (vid_state.prePresent) vid_state.prePresent(vid_state.pictureWidth, vid_state.pictureHeight);
  g_present();
  if (vid_state.postPresent) vid_state.postPresent(vid_state.pictureWidth, vid_state.pictureHeight);
}

void vid_Repaint() { vid_Present(0, vid_state.pictureHeight); }

void vid_ClearBorders() {
  if (vid_state.windowed || g_frameIsSurface || g_surface.empty()) return;  // no borders
  const int W = g_surfaceW, H = g_surfaceH;
  const int pw = vid_state.pictureWidth, ph = vid_state.pictureHeight;
  const int xo = (W - pw) / 2, yo = (H - ph) / 2;
  for (int y = 0; y < H; ++y) {
    uint32_t* row = &g_surface[size_t(y) * size_t(W)];
    if (y < yo || y >= yo + ph) {
      std::memset(row, 0, size_t(W) * 4);
    } else {
      std::memset(row, 0, size_t(xo) * 4);
      std::memset(row + xo + pw, 0, size_t(W - xo - pw) * 4);
    }
  }
}

void vid_Shutdown() {
  // The platform restores the desktop mode when the window leaves full screen.
  if (g_fullscreenActive) {
    plat_SetDisplayMode(vid_state.pictureWidth > 0 ? vid_state.pictureWidth : 640,
                        vid_state.pictureHeight > 0 ? vid_state.pictureHeight : 480, false);
    g_fullscreenActive = false;
  }
}

void vid_SetPaletteEntries(const uint8_t* rgb) {
  if (!rgb) return;
  for (int i = 1; i < 255; ++i)
    g_palette[i] = (uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) | uint32_t(rgb[3 * i + 2]);
  g_palette[0] = 0;
  g_palette[255] = 0xFFFFFF;
}

// The palette is applied in software at every present of an 8-bit frame.
void vid_RealizePalette() {}

void vid_LoadPalette(const uint8_t* rgb768) {
  vid_SetPaletteEntries(rgb768);
  vid_RealizePalette();
}

void vid_EnumModes(void (*fn)(const VidMode& mode, void* user), void* user) {
  if (!fn) return;
  PlatMode modes[256];
  int n = plat_EnumDisplayModes(modes, 256);
  for (int i = 0; i < n && i < 256; ++i) {
    VidMode m{modes[i].width, modes[i].height, modes[i].bpp == 24 ? 32 : modes[i].bpp};
    fn(m, user);
  }
}

void vid_ConvertRow32To24(const uint32_t* src, uint8_t* dst, int count) {
  for (int i = 0; i < count; ++i) {
    uint32_t p = src[i];
    dst[3 * i] = uint8_t(p);
    dst[3 * i + 1] = uint8_t(p >> 8);
    dst[3 * i + 2] = uint8_t(p >> 16);
  }
}

const uint32_t* vid_Surface(int* width, int* height, int* pitchBytes) {
  if (width) *width = g_surfaceW;
  if (height) *height = g_surfaceH;
  if (g_frameIsSurface) {
    if (pitchBytes) *pitchBytes = vid_state.pitch;
    return reinterpret_cast<const uint32_t*>(g_frame.get());
  }
  if (pitchBytes) *pitchBytes = g_surfaceW * 4;
  return g_surface.empty() ? nullptr : g_surface.data();
}
