// What the world tells the server's rules about destroyed targets. The
// world sits below the session, so the server installs the hook at start-up
// (shell/app_hooks.cpp); the destruction handlers of buildings and objects
// call announce_TargetDestroyed, which does nothing while the hook is unset
// (a network client, the tests of the world alone). Kills and flags taken
// reach the rules through the script hooks (world/evt.h).
#pragma once

struct DCB;

struct AnnounceHooks {
  void (*targetDestroyed)(DCB* object, DCB* by);
};

void announce_SetHooks(const AnnounceHooks* hooks);  // copied; null clears
void announce_TargetDestroyed(DCB* object, DCB* by);
