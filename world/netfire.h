// How the world's fire routine reaches the session: a fired round and an
// aim point go to the client's senders through these hooks, which the
// client installs at start-up (the world sits below the session). Unset
// hooks do nothing.
#pragma once
#include <cstdint>

struct DCB;

struct NetFireHooks {
  void (*sendRound)(const DCB* shooter, int32_t x, int32_t y, int32_t z, uint32_t heading,
                    uint32_t pitch, int32_t kind);
  void (*sendAimPoint)(int32_t x, int32_t y, int32_t z);
};

void netfire_SetHooks(const NetFireHooks* hooks);  // copied; null clears
const NetFireHooks& netfire_Hooks();
