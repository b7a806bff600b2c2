// The menu music.
#pragma once

void msnd_StartMusic();
void msnd_StopMusic();
