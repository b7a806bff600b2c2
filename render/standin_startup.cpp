// Stand-in until the hardware driver interface lands: what the start-up
// and shutdown call. Compiled only while its module's source is missing, so
// it can never shadow the real function.
#include <cstdint>

#include "render/hw3d.h"
#include "shell/standin_decls.h"

#if !__has_include("render/hw3d.cpp")
// No hardware driver exists: the library is "not available".
__attribute__((weak)) int hw3d_Load(uintptr_t, int, const char*) { return -2; }
__attribute__((weak)) int hw3d_Activate() { return -1; }
__attribute__((weak)) void hw3d_Deactivate() {}
__attribute__((weak)) Hw3dDescriptor* hw3d_Driver() { return nullptr; }
#endif
