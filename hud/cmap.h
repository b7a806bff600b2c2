// The commander's map.
#pragma once

void cmap_Init();  // loads its images and sets its defaults (start-up)
int cmap_IsOpen();
void cmap_Close();
void cmap_DrawFrame();  // one frame of the open map
