// Demo recording and playback.
#pragma once
#include <cstdint>

// Opens the playback file and reads its header: 1, or 0 when it cannot.
int demo_OpenPlayback(const char* name);
// The carried mission flags the playback's header records.
uint32_t demo_PlaybackFlags();
int demo_Playing();
void demo_ClosePlayback();
int demo_OpenRecording();
int demo_Recording();
void demo_CloseRecording();
