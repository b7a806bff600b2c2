// Stand-in until CD audio and music land: nothing is stopped. Each one is
// compiled only while its module's source is missing, so it can never shadow
// the real function.
#include "audio/cda.h"
#include "audio/sbf.h"
#include "shell/standin_decls.h"

#if !__has_include("audio/cda.cpp")
__attribute__((weak)) void cda_Stop() {}
#endif
#if !__has_include("audio/sbf.cpp")
__attribute__((weak)) int sbf_Close() { return 0; }
#endif
