// Radio dialogue.
#pragma once

// Once per game tick with the frame-drawn flag of the last draw.
void dlg_Tick(int frameDrawn);
