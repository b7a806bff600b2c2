// The per-tick hash of the world: a 64-bit digest of every table slot (in
// world slot order), the AI records, the movement state, the random
// generator's state, the rounds ring index, the blast queue, the danger zones
// and the two shared damage values. References and pointers enter as indices (item index,
// AI record, animation player, handler table entry, world slot of a near
// list entry), never as addresses, so two runs of the same inputs give the
// same hash on any machine. The mission clock, the mission flags, the wind
// and the weather particles are part of it. Fields the view writes
// (targetHeading, heldItem) and the sound module's emitter handle are left
// out: nothing in the simulation reads them, and a missing sound file must
// not change a hash.
//
// Demo and network tests compare the hash tick by tick.
#pragma once
#include <cstdint>

uint64_t hash_World();
