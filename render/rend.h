// Model renderer.
#pragma once

void rend_SetMmx(int on);  // selects the vertex transform
