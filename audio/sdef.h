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
