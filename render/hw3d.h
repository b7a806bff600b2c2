// The hardware 3D driver interface: the driver library's table of
// operations, as the program calls it.
#pragma once
#include <cstdint>

// The colour buffer a lock hands out.
struct Hw3dSurface {
  void* pixels;
  int pitch;  // bytes
};

// The entries of the driver's descriptor the display code uses.
struct Hw3dDescriptor {
  int32_t size;
  int (*enter)();                                          // enter hardware mode, 0 on success
  int (*setMode)(int width, int height, int bpp, int x);   // set display mode
  int (*probeMode)(int width, int height, int bpp, int x); // 0 when the mode can be used
  void (*leave)();                                         // leave hardware mode
  void (*setState)(int value);                             // 0x31 and -1024 after a mode set
  void (*fogColour)(int r, int g, int b);
  void (*present)();
  int (*lockColour)(Hw3dSurface* surface);                 // 0 on success
  void (*unlockColour)();
  void (*setState2)(int a, int b);                         // (6, 1) after a mode set
};

// Loads the driver library: 0, -2 when it cannot be loaded, -3 without the
// descriptor entry, or the driver's own error.
int hw3d_Load(uintptr_t handle, int unused, const char* libraryName);
// -1 when no library is loaded, else the result of entering hardware mode.
int hw3d_Activate();
void hw3d_Deactivate();
// The loaded driver's descriptor, NULL when none is loaded.
Hw3dDescriptor* hw3d_Driver();
