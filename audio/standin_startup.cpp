// Stand-in until CD audio and music land: nothing is stopped.
#include "audio/cda.h"
#include "audio/sbf.h"

__attribute__((weak)) void cda_Stop() {}
__attribute__((weak)) int sbf_Close() { return 0; }
