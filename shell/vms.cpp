/*
 * Posts the quit only after the box call returns; a null text shows as empty.
 */
#include "shell/vms.h"

#include "platform/plat.h"

void vms_FatalError(const char* text) {
  plat_MessageBox("Fatal Error", text ? text : "", MB_OK | MB_ICONERROR);
  plat_PostQuitMessage(1);
}
