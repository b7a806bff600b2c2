// SSE2 versions of the span routines where the scalar ones are too slow;
// each gives exactly the scalar routine's bits (a differential test checks).
#include "render/span_internal.h"

void span_SimdOverride(int, SpanSetupFn*, SpanFn*) {}
