// The per-tick hash of the world: a 64-bit digest of every table slot (in
// world slot order), the AI records, the movement state and the random
// generator's state. References and pointers enter as indices (item index,
// AI record, animation player, handler table entry, world slot of a near
// list entry), never as addresses, so two runs of the same inputs give the
// same hash on any machine. The mission clock, the mission flags, the wind
// and the weather particles are part of it. Fields the view writes (targetHeading, heldItem)
// are left out: nothing in the simulation reads them.
//
// Demo and network tests compare the hash tick by tick.
#pragma once
#include <cstdint>

uint64_t hash_World();
