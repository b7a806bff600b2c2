// Stand-in until the sound definitions, CD audio and music land: nothing is
// read or stopped. Weak, so the real definitions replace them.
#include "audio/cda.h"
#include "audio/sbf.h"
#include "shell/standin_decls.h"

__attribute__((weak)) void sdef_Init(const char*) {}
__attribute__((weak)) void cda_Stop() {}
__attribute__((weak)) int sbf_Close() { return 0; }
