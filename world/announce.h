// What the world tells the server's rules about: kills, destroyed targets
// and flags taken. The world sits below the session, so the server installs
// these hooks at start-up (shell/app_hooks.cpp); the world's death,
// destruction and pick-up handlers call announce_*, which do nothing while a
// hook is unset (a network client, the tests of the world alone).
//
// Calls come from inside the world tick, in the tick's fixed order, so the
// random draws of the kill events replay identically.
#pragma once

struct DCB;

struct AnnounceHooks {
  void (*objectKilled)(DCB* victim, DCB* killer);  // killer: null for none
  void (*targetDestroyed)(DCB* object, DCB* by);
  void (*flagTaken)(DCB* taker, DCB* flag);
};

void announce_SetHooks(const AnnounceHooks* hooks);  // copied; null clears

void announce_ObjectKilled(DCB* victim, DCB* killer);
void announce_TargetDestroyed(DCB* object, DCB* by);
void announce_FlagTaken(DCB* taker, DCB* flag);
