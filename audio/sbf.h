// Streamed music.
#pragma once

int sbf_Close();  // stop and close; 0 when nothing was open
// Sets a variable of the running music script.
void sbf_SetScriptVar(int variable, int value);
// Sets the streamed music's volume (0..255).
void sbf_SetVolume(int volume);
