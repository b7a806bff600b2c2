// Stand-in until the operative profiles, the browser library and the
// online-service screen land: no
// operative is chosen, nothing is saved, the browser has no cookies. Each one
// is compiled only while its module's source is missing, so it can never
// shadow the real function.
#include <cstdint>

#include "frontend/cs.h"
#include "frontend/ibrowse.h"

#if !__has_include("frontend/cs.cpp")
__attribute__((weak)) int cs_SaveProfiles() { return 1; }
__attribute__((weak)) const uint8_t* cs_CurrentProfile() { return nullptr; }
// Faces 0..13 carry the numbers 1..14, face 14 the number 0.
__attribute__((weak)) int cs_FaceNumber(int picture) { return picture >= 0 && picture < 14 ? picture + 1 : 0; }
#endif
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
