// The commander's map.
#pragma once

void cmap_Init();  // loads its images and sets its defaults (start-up)
