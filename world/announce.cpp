#include "world/announce.h"

namespace {
AnnounceHooks g_hooks{};
}

void announce_SetHooks(const AnnounceHooks* hooks) { g_hooks = hooks ? *hooks : AnnounceHooks{}; }

void announce_ObjectKilled(DCB* victim, DCB* killer) {
  if (g_hooks.objectKilled) g_hooks.objectKilled(victim, killer);
}

void announce_TargetDestroyed(DCB* object, DCB* by) {
  if (g_hooks.targetDestroyed) g_hooks.targetDestroyed(object, by);
}

void announce_FlagTaken(DCB* taker, DCB* flag) {
  if (g_hooks.flagTaken) g_hooks.flagTaken(taker, flag);
}
