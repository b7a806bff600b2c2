/*
 * Keeps one copied set of hooks and passes destroyed targets to it, once announce_Damaged has
 * ruled out persons, targets already at zero and machines where combat_IsHost is false.
 */
#include "world/announce.h"

#include "world/combat.h"
#include "world/dcb.h"
#include "world/item.h"

namespace {
AnnounceHooks g_hooks{};
}

void announce_SetHooks(const AnnounceHooks* hooks) { g_hooks = hooks ? *hooks : AnnounceHooks{}; }

void announce_TargetDestroyed(DCB* object, DCB* by) {
  if (g_hooks.targetDestroyed) g_hooks.targetDestroyed(object, by);
}

void announce_Damaged(DCB* object, int32_t healthBefore, DCB* by) {
  if (!object || !object->def || object->def->type == ITEM_TYPE_PERSON) return;
  if (healthBefore <= 0 || object->health > 0 || !combat_IsHost()) return;
  announce_TargetDestroyed(object, by);
}
