// Declaration of the gun drawing of the command and local player module,
// until its header declares it; render/standin_view.cpp serves a weak
// stand-in that draws nothing. Temporary.
#pragma once

void player_DrawGun();
