// Stand-in until the model renderer lands: the entries the view composition
// calls, drawing nothing. Compiled only while its header is missing.
#include "render/standin_models.h"

#if !__has_include("render/rend.h")
__attribute__((weak)) void rend_SetView(const ViewRecord*) {}
__attribute__((weak)) void rend_SetCountOnly(int) {}
__attribute__((weak)) void rend_BeginFrame(const Point3*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
__attribute__((weak)) void rend_ClearAnimCounters() {}
__attribute__((weak)) void rend_SetListMode(int) {}
__attribute__((weak)) SubModelHeader* rend_SelectLod(DCB*, int32_t, uint32_t) { return nullptr; }
__attribute__((weak)) void rend_FlushLists() {}
__attribute__((weak)) int rend_DrawTranslucent() { return 0; }
#endif
