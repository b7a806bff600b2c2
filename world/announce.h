// What the world tells the server's rules about destroyed targets. The
// world sits below the session, so the server installs the hook at start-up
// (shell/app_hooks.cpp); the damage paths (rounds, blasts, a group blown up
// by a mission, damage boxes) report each building or object they destroy
// through announce_Damaged; nothing happens while the hook is unset (a
// network client, the tests of the world alone). Kills and flags taken
// reach the rules through the script hooks (world/evt.h).
#pragma once
#include <cstdint>

struct DCB;

struct AnnounceHooks {
  void (*targetDestroyed)(DCB* object, DCB* by);
};

void announce_SetHooks(const AnnounceHooks* hooks);  // copied; null clears
void announce_TargetDestroyed(DCB* object, DCB* by);

// The damage paths call this after lowering an object's health: a building
// or object (not a person: kills have their own rules) whose health has just
// gone from above 0 to 0 or below is announced destroyed, credited to by
// (null for none). Only where damage is applied (single player, the server).
void announce_Damaged(DCB* object, int32_t healthBefore, DCB* by);
