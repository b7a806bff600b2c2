// The browser library's services used outside its screen.
#pragma once

// Copies the named cookie's value (at most maxChars characters and a
// terminator) into buffer and returns 1; 0 leaves the buffer as it was.
int ibrowse_GetCookieValue(const char* name, char* buffer, int maxChars);
