// Sound definitions: the built-in table of sound ids, positional and
// ambient sound.
//
// Stand-in until the sound-definition module lands: only the two calls the
// world objects need are declared here, and world/standin_sdef.cpp answers
// them. The real module replaces this header and that file.
#pragma once
#include <cstdint>

struct DCB;

// Id of the first sound entry whose name matches without regard to case; 0
// for an empty name or no match.
int32_t sdef_FindSound(const char* name);
// Clears every ambient emitter slot that follows the object.
void sdef_DetachAll(DCB* object);

// The mission's sound: banks, ambient emitters, delayed sounds.
int sdef_LoadBanks(const char* first, const char* second);
void sdef_UpdateAmbient();
void sdef_TickDelayed();
void sdef_StopAmbient();
void sdef_Shutdown();
// An ambient emitter that follows the object; its handle, 0 when full.
int32_t sdef_AttachEmitter(DCB* object, int32_t sound, int32_t key, int32_t extra);
