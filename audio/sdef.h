// Sound definitions.
#pragma once

// Start-up: reads the ambient definitions ("loop.def") and sorts the table.
void sdef_Init(const char* fileName);
