// The AI record (AIBrain) and its pool of 1280, one for every organic and
// item slot. Soldiers, vehicles, helicopters, searchlights and creatures use
// its target, path and burst fields; the thinking itself lives with the AI.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "world/dcb.h"

constexpr int32_t AI_POOL_SIZE = 1280;
constexpr int AI_ORDER_LABEL_SIZE = 32;
constexpr int AI_LOADOUT = 5;

// AIBrain::flags
enum : uint32_t {
  AI_F_NO_TARGET_SEARCH = 1u << 0,
  AI_F_HOLD_GROUND = 1u << 1,
  AI_F_DODGE_RIGHT = 1u << 2,
  AI_F_DODGE_LEFT = 1u << 3,
  AI_F_STAND_WHEN_ALERTED = 1u << 4,
  AI_F_PRONE_WHEN_ALERTED = 1u << 5,
  AI_F_TARGET_DEAD = 1u << 6,
  AI_F_TARGET_VISIBLE = 1u << 7,
  AI_F_SILENT = 1u << 8,
  AI_F_ATTACKS_ALL = 1u << 9,
  AI_F_MAY_CLIMB = 1u << 10,
  AI_F_AVOIDS_WATER = 1u << 11,
  AI_F_IGNORES_ALARMS = 1u << 12,
};

struct AIBrain {
  DCB* owner;  // null: free record
  char orderLabel[AI_ORDER_LABEL_SIZE];
  uint32_t flags;
  int32_t mode;
  int32_t modeTicks;
  int32_t unseenTicks;
  int32_t seenTicks;
  int32_t searchTicks;
  int32_t alarmTicks;
  int32_t lookTicks;
  ObjRef target;
  int32_t lastSeen[3];
  int32_t start[3];
  uint32_t startHeading;
  int32_t weapon;
  int32_t spare;
  int32_t burst;
  int32_t aimScale;
  int32_t engage;
  int32_t factor3;
  int32_t dodgeAngle;
  int32_t closeRange;
  int32_t sightRange;
  int32_t timerA;
  int32_t timerB;
  int32_t timerC;
  int32_t forgetTime;
  int32_t fireMemory;
  int32_t lastThreat;
  int32_t viewAngle;
  uint8_t alertState;
  uint8_t loadout[AI_LOADOUT];  // primary, secondary 1, secondary 2, sidearm, grenade
  uint8_t teamOrder;
  int32_t inRange;
  int32_t pathMode;  // 0 none, 1 mission path, 3 following an object
  int32_t path;      // path number (mode 1)
  int32_t pathPoint; // next path point (mode 1)
  ObjRef follow;     // the followed object (mode 3)
};

// Clears every record (dcb_ResetWorld calls it).
void ai_ResetPool();
// The first free record, cleared and owned by dcb (which also points at it);
// null when all 1280 are taken or dcb is null.
AIBrain* ai_AllocBrain(DCB* dcb);
// Clears the record, which frees it; the owner's brain pointer is cleared.
void ai_FreeBrain(AIBrain* brain);
// Record i of the pool, null outside it.
AIBrain* ai_Brain(int32_t index);
int32_t ai_BrainsInUse();
// Pool index of a record, -1 for null or a pointer outside the pool (for
// hashing and saving the world by indices).
int32_t ai_BrainIndex(const AIBrain* brain);

// ---------------------------------------------------------------- thinking
// Host only: on a client the computer soldier's think only sets countdown
// 1024. Every AI think ends through ai_EndThink.

// The think handlers bound to "org1" (computer soldier) and "plyr" (human
// player's soldier).
void obj_ThinkOrg1(DCB* dcb, int32_t event);
void obj_ThinkPlyr(DCB* dcb, int32_t event);

// countdown = n; the mode, search, alarm and look counters grow by n; the
// seen and unseen counters by the target's visibility; Changed.
void ai_EndThink(DCB* dcb, int32_t n);
// Control bits of the stance: 0 calm; alerted prone (32), standing (0) or
// crouched (64) by the soldier's flags.
int32_t ai_AlertStance(const DCB* dcb);
// 16 (run) when alerted, else 8 (walk).
int32_t ai_PathGait(const DCB* dcb);
// The point the soldier heads for: 1 with heading, distance, arrival radius
// and the point's heading, 0 when there is none (a path outside 1..127 or a
// point past its count). A point marker without a radius counts 0.5.
int ai_PathTarget(const DCB* dcb, uint32_t* heading, int32_t* distance, int32_t* radius,
                  uint32_t* pointHeading);
// The path point nearest in squared whole metres (a later one wins a tie).
int32_t ai_NearestPathPoint(const DCB* dcb, int32_t path);
void ai_FollowPath(DCB* dcb);
// The bearing of the direction (x, y) off the heading, 0..128 (a half turn):
// |math_AngleDiff(math_Atan2(x, y), heading)| >> 24.
int32_t ai_Bearing(int32_t x, int32_t y, uint32_t heading);
// The best target by the view cone, sight and score; the chance (16.16)
// and the nearest human player's distance (16.16) out.
DCB* ai_FindTarget(DCB* dcb, int32_t* chance, int32_t* nearest);
// Tells the squad mates within 50 m; the result of the last mate changed:
// 1 alerted, 2 target dead, 3 fresher news passed on, 0 none.
int32_t ai_SpreadAlert(DCB* dcb);
int ai_CheckDangerZones(DCB* dcb);
int ai_CheckGunfireZones(DCB* dcb);
int ai_IsSpotClear(const DCB* dcb);
DCB* ai_FriendInLine(DCB* dcb, int32_t range, int32_t radius);
uint32_t ai_DodgeHeading(DCB* dcb);
void ai_AimAndFire(DCB* dcb);
// A team order 0..3 for a squad mate (team 1, not a player's soldier):
// only a change is stored, with a green system line and the HUD label.
void ai_SetTeamOrder(DCB* dcb, int32_t order);
