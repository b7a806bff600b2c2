// The fire routine's hooks into the session.
#include "world/netfire.h"

namespace {
NetFireHooks g_hooks;
}

void netfire_SetHooks(const NetFireHooks* hooks) { g_hooks = hooks ? *hooks : NetFireHooks{}; }
const NetFireHooks& netfire_Hooks() { return g_hooks; }
