// Radio dialogue: numbered conversations of recorded lines with subtitles,
// played one after another on the game-tick clock.
//
// Only the calls the sound definitions, the Game Loop and the client make are
// declared while the dialogue module is being written; audio/standin_dlg.cpp
// answers them until then.
#pragma once
#include <cstdint>

#include "audio/samp.h"

// What the play-parameter callback gets for each line and fills in.
struct DialogueLineParams {
  const char* subtitle;      // null when the line has none
  const SampHeader* sample;  // null when the recording is missing
  uint8_t lineByte;          // the line's byte at 52
  int32_t words[3];          // the line's words at 56, 60, 64
  int32_t pan, volume, pitch;
};

// 1 when the line is to be played.
using DlgParamsFn = int (*)(DialogueLineParams* params);
using DlgSubtitleFn = void (*)(const char* text);

// Loads the dialogue file, its bank and its subtitles: 1 or 0.
int dlg_Load(const char* fileName);
// Stops all slots, frees the dialogues and closes the dialogue bank.
void dlg_Free();
// 1 when a play slot was taken for the named dialogue.
int dlg_Start(const char* name);
// Once per game tick; drawn is 1 when a frame was drawn since the last tick.
void dlg_Tick(int drawn);
// Plays one line at once (the client side of a relayed line).
void dlg_PlayLine(const char* name, int32_t line);
// Clears the play slots (lines already sounding go on).
void dlg_StopAll();
// Releases the recordings of finished lines.
void dlg_Reap();
void dlg_SetTickRate(int32_t ticksPerSecond);
void dlg_SetParamsCallback(DlgParamsFn fn);
void dlg_SetSubtitleCallback(DlgSubtitleFn fn);
