// The AIBrain pool.
#include <cstring>

#include "world/ai.h"

namespace {
// An entry is free while its owner is null.
AIBrain g_brains[AI_POOL_SIZE];
}

void ai_ResetPool() { std::memset(g_brains, 0, sizeof g_brains); }

AIBrain* ai_AllocBrain(DCB* dcb) {
  if (!dcb) return nullptr;
  for (AIBrain& b : g_brains) {
    if (b.owner) continue;
    std::memset(&b, 0, sizeof b);
    // Set by hand, so that an unset reference does not rest on OBJREF_NONE being zero.
    b.target = OBJREF_NONE;
    b.follow = OBJREF_NONE;
    b.owner = dcb;
    dcb->brain = &b;
    return &b;
  }
  return nullptr;
}

void ai_FreeBrain(AIBrain* brain) {
  if (!brain) return;
  // The owner's link is cleared only if it still points here, so a brain it was given since stays
  // attached.
  if (brain->owner && brain->owner->brain == brain) brain->owner->brain = nullptr;
  std::memset(brain, 0, sizeof *brain);
}

AIBrain* ai_Brain(int32_t index) {
  return (index >= 0 && index < AI_POOL_SIZE) ? &g_brains[index] : nullptr;
}

int32_t ai_BrainsInUse() {
  int32_t n = 0;
  for (const AIBrain& b : g_brains) n += b.owner ? 1 : 0;
  return n;
}

int32_t ai_BrainIndex(const AIBrain* brain) {
  // Compares addresses, so null or a foreign pointer gives -1.
  for (int32_t i = 0; i < AI_POOL_SIZE; ++i)
    if (&g_brains[i] == brain) return i;
  return -1;
}
