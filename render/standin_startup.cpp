// Stand-in until the hardware driver interface lands: no hardware driver
// library exists, so the library is "not available".
#include <cstdint>

#include "render/hw3d.h"

__attribute__((weak)) int hw3d_Load(uintptr_t, int, const char*) { return -2; }
__attribute__((weak)) int hw3d_Activate() { return -1; }
__attribute__((weak)) void hw3d_Deactivate() {}
__attribute__((weak)) Hw3dDescriptor* hw3d_Driver() { return nullptr; }
