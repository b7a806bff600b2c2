// Stand-in until the sound-definition module (audio/sdef) lands: no sound
// table is loaded, so no name has an id and no emitter follows an object.
#include "audio/sdef.h"

int32_t sdef_FindSound(const char* /*name*/) { return 0; }
void sdef_DetachAll(DCB* /*object*/) {}
