#include "world/announce.h"

namespace {
AnnounceHooks g_hooks{};
}

void announce_SetHooks(const AnnounceHooks* hooks) { g_hooks = hooks ? *hooks : AnnounceHooks{}; }

void announce_TargetDestroyed(DCB* object, DCB* by) {
  if (g_hooks.targetDestroyed) g_hooks.targetDestroyed(object, by);
}
