// The combat code's hook tables and the host test.
#include "world/combat.h"

#include "core/session.h"

namespace {
CombatHooks g_hooks{};
CombatGeometry g_geometry{};
// Kept as a pointer, unlike the two copied tables above, so the caller's object must outlive its
// use here.
const LosGeometry* g_faces = nullptr;
}  // namespace

void combat_SetHooks(const CombatHooks* hooks) { g_hooks = hooks ? *hooks : CombatHooks{}; }
const CombatHooks& combat_Hooks() { return g_hooks; }

// Replaces both parts at once: a null argument clears its part instead of keeping the old value.
void combat_SetGeometry(const CombatGeometry* geometry, const LosGeometry* faces) {
  g_geometry = geometry ? *geometry : CombatGeometry{};
  g_faces = faces;
}
const CombatGeometry& combat_Geometry() { return g_geometry; }
const LosGeometry* combat_Faces() { return g_faces; }

bool combat_IsHost() { return g_session.multiplayer == 0 || g_session.serverHere != 0; }

void combat_Sound(int32_t id, int32_t x, int32_t y, int32_t z) {
  if (g_hooks.soundAt) g_hooks.soundAt(id, x, y, z);
}
// Falls back to the immediate sound when no delayed service is set, so the sound is still heard if
// soundAt is.
void combat_SoundDelayed(int32_t id, int32_t x, int32_t y, int32_t z) {
  if (g_hooks.soundDelayed) g_hooks.soundDelayed(id, x, y, z);
  else combat_Sound(id, x, y, z);
}
