// Stand-in for the platform's message box until the platform module lands:
// writes "CAPTION: TEXT" to standard error and answers with the default
// button, as the headless back end does. Delete this file once platform/
// provides plat_MessageBox.
#include <cstdio>

#include "platform/plat.h"

int plat_MessageBox(const char* caption, const char* text, uint32_t style) {
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  switch (style & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return IDYES;
    default:
      return IDOK;
  }
}
