// Stand-in until the browser library and the online-service screen land:
// the browser has no cookies. Each one
// is compiled only while its module's source is missing, so it can never
// shadow the real function.
#include <cstdint>

#include "frontend/ibrowse.h"

#if !__has_include("frontend/ibrowse.cpp")
__attribute__((weak)) int ibrowse_GetCookieValue(const char*, char*, int) { return 0; }
__attribute__((weak)) void ibrowse_KeyDown(uint32_t) {}
__attribute__((weak)) void ibrowse_KeyUp(uint32_t) {}
__attribute__((weak)) void ibrowse_Char(uint32_t) {}
#endif
// Until the online-service screen lands its page is never shown.
#if !__has_include("frontend/hn.cpp")
__attribute__((weak)) int hn_PageActive() { return 0; }
__attribute__((weak)) void hn_RequestLeave() {}
#endif
