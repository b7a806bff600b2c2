// The text template expander of the event and command messages.
#pragma once
#include <cstddef>

// Copies the template into out (outSize bytes, always terminated when
// outSize > 0), replacing every "$A", "$B" and "$C" by the given text; a NULL
// text removes its marker; a '$' before any other character is copied as it
// is. Output that does not fit is cut. Returns out.
char* text_ExpandTemplate(char* out, size_t outSize, const char* tmpl, const char* a, const char* b,
                          const char* c);
