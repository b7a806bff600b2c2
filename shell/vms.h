// The menus' fatal error: a box, then the program ends with exit code 1.
#pragma once

// Shows the text in a box captioned "Fatal Error" and posts the quit
// message with code 1; returns to the caller, which leaves its screen.
void vms_FatalError(const char* text);
