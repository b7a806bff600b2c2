// The browser library's services used outside its screen.
#pragma once
#include <cstdint>

// Copies the named cookie's value (at most maxChars characters and a
// terminator) into buffer and returns 1; 0 leaves the buffer as it was.
int ibrowse_GetCookieValue(const char* name, char* buffer, int maxChars);

// The online-service page while it is shown: the menus' key loop hands every
// key to the browser then, and Escape asks the page's screen to leave.
int hn_PageActive();
void hn_RequestLeave();
void ibrowse_KeyDown(uint32_t vk);
void ibrowse_KeyUp(uint32_t vk);
void ibrowse_Char(uint32_t ch);
