// Mission events: loading and checking the records, evaluating triggers,
// running actions, the group bit sets and the mission's flag words.
#include "world/evt.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/session.h"
#include "core/util.h"
#include "world/dcb.h"
#include "world/group.h"
#include "world/mission.h"

namespace {

// Holds a mission's events with their triggers and actions in three flat arrays, where each event
// names its triggers and actions by a first index and a count. Loading checks the records once and
// disables bad ones, so evaluation can index the arrays directly. An evaluation folds an event's
// triggers into one truth value, then runs its actions at once or after a countdown. Group bits,
// objective bits and mission flags are plain bit sets, some read by triggers and some written by
// actions. Area records need the markers in place before the load, since they are resolved against
// the marker list then.
struct EvtState {
  std::vector<EvtEvent> events;
  std::vector<EvtTrigger> triggers;
  std::vector<EvtAction> actions;
  uint64_t bitsA[EVT_GROUPS], bitsB[EVT_GROUPS], bitsC[EVT_GROUPS];
  uint32_t bitsD[EVT_GROUPS][EVT_WORDS];
  uint32_t objective[2];
  // Start index of the next staggered pass, 0 to 7; a load leaves it as it is.
  int32_t phase;
};
EvtState g_evt;
uint32_t g_missionFlags = 0;
// Starts at 1 and every load flips it, so the first load gives 0 and the next gives 1. Triggers of
// type 4 read it.
int32_t g_toggle = 1;
ScriptHooks g_hooks{};

void logLine(const char* text) { util_ErrorLog(text); }

bool inRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
bool isGroup(int32_t g) { return inRange(g, 0, EVT_GROUPS - 1); }
bool isBit64(int32_t b) { return inRange(b, 0, 63); }
bool isBit32(int32_t b) { return inRange(b, 0, 31); }

// A value type and its value: 0..19, weapon values 0..10.
bool valueOk(int32_t type, int32_t value) {
  if (!inRange(type, 0, 19)) return false;
  if (type == 1) return inRange(value, 0, GROUP_AI_WEAPONS - 1);
  return true;
}

// Argument check of a trigger; false names the fault.
const char* triggerFault(const EvtTrigger& t, int32_t eventCount) {
  // Null means the arguments are usable. Only values used as an index or bit number are tested;
  // plain counts, as in subtypes 6 and 12, pass because they are only compared. Unknown types pass
  // too, since triggerValue answers false for them.
  switch (t.type) {
    case 1:
      if (!isGroup(t.a)) return "group";
      switch (t.subtype) {
        case 1: case 2: case 13:
          if (!isBit64(t.b)) return "bit";
          break;
        case 7:
          if (!inRange(t.b, 0, EVT_WORDS - 1)) return "word";
          if (!isBit32(t.c)) return "bit";
          break;
        case 11:
          if (!isGroup(t.b)) return "group";
          break;
        default:
          break;
      }
      return nullptr;
    case 2:
      // With no events the range is 0..-1, which rejects every index.
      return inRange(t.a, 0, eventCount - 1) ? nullptr : "event";
    case 3:
      return isBit32(t.a) ? nullptr : "flag bit";
    default:
      return nullptr;
  }
}

const char* actionFault(const EvtAction& a) {
  switch (a.type) {
    case 1:
      if (!isGroup(a.a)) return "group";
      return inRange(a.b, 0, MISSION_PATHS - 1) ? nullptr : "path";
    case 2: case 4: case 11: case 18:
      return isGroup(a.a) ? nullptr : "group";
    case 3:
      if (!isGroup(a.a)) return "group";
      return valueOk(a.valueType, a.b) ? nullptr : "value";
    // Here a is an area number, not a group, so it is not tested; prepareAreaAction looks it up
    // afterwards.
    case 12: case 13:
      return valueOk(a.valueType, a.b) ? nullptr : "value";
    case 5: case 14: case 15:
      return isBit32(a.a) ? nullptr : "bit";
    case 16:
      if (!isGroup(a.a)) return "group";
      // The upper bound is included, so MISSION_TEAMS itself is accepted.
      return inRange(a.b, 0, MISSION_TEAMS) ? nullptr : "team";
    case 17:
      return isGroup(a.a) && isGroup(a.b) ? nullptr : "group";
    default:
      return nullptr;
  }
}

// The number an area marker answers to (its parameter C).
bool isAreaMarker(const DCB* m, int32_t number) {
  return m && m->itemIndex != 0 && m->def && m->def->id == GROUP_ITEM_AREA && m->speed == number;
}

// Replaces the area number in b with two indices into the marker list. The first match goes to b
// and each later one overwrites c, so matches at 4, 7 and 9 leave b = 4 and c = 9.
void prepareAreaTrigger(EvtTrigger& t, int32_t index) {
  // Saved first, because the loop overwrites b while still comparing against the number.
  const int32_t number = t.b;
  int32_t found = 0;
  const int32_t n = dcb_Count(DCB_MARKERS);
  for (int32_t i = 0; i < n; ++i) {
    if (!isAreaMarker(dcb_At(DCB_MARKERS, i), number)) continue;
    if (found == 0)
      t.b = i;
    else
      t.c = i;
    ++found;
  }
  if (found < 2) {
    // Type 0 has no case in triggerValue, so the trigger's raw value becomes false. It also hides
    // the half-filled b and c.
    t.type = t.subtype = 0;
    char line[96];
    std::snprintf(line, sizeof line, "Mission trigger %d: area %d has fewer than two markers", index, number);
    logLine(line);
    return;
  }
  const DCB* m1 = dcb_At(DCB_MARKERS, t.b);
  const DCB* m2 = dcb_At(DCB_MARKERS, t.c);
  // One raised marker is enough to set the flag; with both at z 0 it stays clear.
  if (m1->z != 0 || m2->z != 0) t.flags |= EVT_T_AREA_HEIGHT;
}

// Turns an area number into the bounding box of all markers that carry it. Markers at (10, 40) and
// (30, 20) give a = 10, w20 = 30, w24 = 20, w28 = 40. A single marker is accepted and gives a box
// of zero size. The value in b is left untouched.
void prepareAreaAction(EvtAction& a, int32_t index) {
  const int32_t number = a.a;
  bool any = false;
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  const int32_t n = dcb_Count(DCB_MARKERS);
  for (int32_t i = 0; i < n; ++i) {
    const DCB* m = dcb_At(DCB_MARKERS, i);
    if (!isAreaMarker(m, number)) continue;
    // The first match seeds all four bounds; starting from 0 would wrongly pull the origin into
    // the box.
    if (!any) {
      x0 = x1 = m->x;
      y0 = y1 = m->y;
      any = true;
    } else {
      if (m->x < x0) x0 = m->x;
      if (m->x > x1) x1 = m->x;
      if (m->y < y0) y0 = m->y;
      if (m->y > y1) y1 = m->y;
    }
  }
  if (!any) {
    a.type = 0;
    char line[96];
    std::snprintf(line, sizeof line, "Mission action %d: area %d has no marker", index, number);
    logLine(line);
    return;
  }
  a.a = x0;
  a.w20 = x1;
  a.w24 = y0;
  a.w28 = y1;
}

// The outputs are written only when the group exists.
bool groupLiving(int32_t g, int32_t* living, int32_t* members) {
  MissionGroup* gr = mission_Group(g);
  if (!gr) return false;
  *living = gr->living;
  *members = gr->members;
  return true;
}

// Gives the raw value; negation and the joining of triggers happen in holds. Types and subtypes
// without a case are false.
bool triggerValue(const EvtTrigger& t) {
  switch (t.type) {
    case 1: {
      int32_t living = 0, members = 0;
      // A missing group makes every subtype false, and this early return also lets subtype 3
      // dereference the group without its own test.
      if (!groupLiving(t.a, &living, &members)) return false;
      switch (t.subtype) {
        case 1: return evt_GroupBitA(t.a, t.b);
        case 2: return evt_GroupBitC(t.a, t.b);
        case 3: return mission_Group(t.a)->alarmState == 2;
        case 4: return living == 0;
        case 5: return living > 0;
        case 6: return int64_t(members) - living >= t.b;
        // Counts losses: 10 members with 7 living satisfy b up to 3. The subtraction is done in 64
        // bits so that it cannot overflow.
        case 7: return evt_GroupBitD(t.a, t.b, t.c);
        // A group with no members and none living passes this as well as subtype 4.
        case 9: return members == living;
        case 10: return mission_GroupInBox(&t) != 0;
        case 11: return mission_GroupCarries(t.a, t.b) != 0;
        case 12: return living >= t.b;
        case 13: return evt_GroupBitB(t.a, t.b);
        default: return false;
      }
    }
    case 2: {
      const EvtEvent* e = evt_Event(t.a);
      return e && e->fired != 0;
    }
    case 3:
      return isBit32(t.a) && (g_missionFlags >> t.a & 1u) != 0;
    case 4:
      return g_toggle != 0;
    case 5:
      return g_session.multiplayer == 0 && (g_session.gameOptions & 0x20u) == 0;
    default:
      return false;
  }
}

// Folds the triggers strictly left to right with no operator precedence. Each trigger's OR or XOR
// flag joins it to the next one, and AND is the default, so A with OR, then B, then C means (A or
// B) and C. With A true and B and C false the result is false. An event without triggers always
// holds.
bool holds(const EvtEvent& e) {
  if (e.triggerCount == 0) return true;
  bool result = false;
  uint32_t prevFlags = 0;
  for (int32_t i = 0; i < e.triggerCount; ++i) {
    const EvtTrigger& t = g_evt.triggers[size_t(e.firstTrigger + i)];
    // Evaluated before joining, so every trigger is computed even when the result is already
    // settled.
    bool v = triggerValue(t);
    if (t.flags & EVT_T_NEGATE) v = !v;
    if (i == 0)
      result = v;
    else if (prevFlags & EVT_T_OR)
      result = result || v;
    else if (prevFlags & EVT_T_XOR)
      result = result != v;
    else
      result = result && v;
    prevFlags = t.flags;
  }
  return result;
}

// Type 0, given to rejected records at load, falls to the default and does nothing. A hook that is
// not installed is skipped.
void runAction(const EvtAction& a) {
  switch (a.type) {
    case 1: mission_AssignPath(a.a, a.b); break;
    case 2: dcb_DestroyGroup(a.a); break;
    case 3: mission_SetGroupBehaviour(&a); break;
    case 4: mission_RemoveGroup(a.a); break;
    case 5: evt_SetMissionFlag(a.a, a.b != 0); break;
    case 6: if (g_hooks.triggeredText) g_hooks.triggeredText(a.a); break;
    case 7: if (g_hooks.radioDialogue) g_hooks.radioDialogue(a.a); break;
    case 8: if (g_hooks.endRound) g_hooks.endRound(1); break;
    case 9: if (g_hooks.endRound) g_hooks.endRound(2); break;
    case 10: if (g_hooks.endRound) g_hooks.endRound(0); break;
    case 11: mission_SetGroupSpeed(a.a, a.b); break;
    case 12: case 13: mission_SetAreaBehaviour(&a); break;
    case 14: if (isBit32(a.a)) g_evt.objective[0] |= 1u << a.a; break;
    case 15: if (isBit32(a.a)) g_evt.objective[1] |= 1u << a.a; break;
    case 16: mission_SetGroupTeam(a.a, a.b); break;
    case 17: mission_RegroupObjects(a.a, a.b); break;
    case 18: mission_MoveGroupToInsertion(a.a, a.b); break;
    default: break;
  }
}

void runActions(int32_t index) {
  // Copied first: an action may not change the list, but stay safe anyway.
  const EvtEvent e = g_evt.events[size_t(index)];
  for (int32_t i = 0; i < e.actionCount; ++i) {
    const size_t at = size_t(e.firstAction + i);
    // Stops the run if the action list has become shorter than the event's range.
    if (at >= g_evt.actions.size()) break;
    const EvtAction a = g_evt.actions[at];
    runAction(a);
  }
}

// A one-shot event keeps fired at 1, which blocks it in evaluate from then on. A repeatable one is
// released at once, or stays blocked until its rearm timer runs out.
void afterRun(EvtEvent& e) {
  if (!(e.flags & EVT_F_REPEATABLE)) return;
  if (e.rearmDelay > 0)
    e.rearmTimer = e.rearmDelay;
  else
    e.fired = 0;
}

// One step of an event's cycle: idle, counting down, running, rearming. Both timers move by
// EVT_MS_PER_EVALUATION per call, whatever time has really passed, so the caller's rate sets their
// true speed.
void evaluate(int32_t index) {
  EvtEvent* e = &g_evt.events[size_t(index)];
  if (e->countdown <= 0 && e->rearmTimer <= 0) {
    if (e->fired || !holds(*e)) return;
    // Set before the delay and the actions, so a type 2 trigger on this event already reads true
    // during the countdown.
    e->fired = 1;
    if (e->delay > 0) {
      // The arming call does not count down. A delay of two and a half steps therefore ends in the
      // third evaluation after this one.
      e->countdown = e->delay;
      return;
    }
    runActions(index);
    // Looked up again because the actions can reach installed hooks, and a resized list would
    // leave the old pointer dangling.
    e = &g_evt.events[size_t(index)];
    afterRun(*e);
    return;
  }
  if (e->countdown > 0) {
    e->countdown -= EVT_MS_PER_EVALUATION;
    if (e->countdown <= 0) {
      e->countdown = 0;
      // The triggers must still hold when the delay ends. Otherwise the event returns to idle
      // without running and can arm again, even if it is not repeatable.
      if (holds(*e)) {
        runActions(index);
        e = &g_evt.events[size_t(index)];
        afterRun(*e);
      } else {
        e->fired = 0;
        e->rearmTimer = 0;
      }
    }
  }
  // A rearm timer set by the countdown branch above loses its first step in this same call. After
  // an undelayed run it starts with the next evaluation.
  if (e->rearmTimer > 0) {
    e->rearmTimer -= EVT_MS_PER_EVALUATION;
    if (e->rearmTimer <= 0) {
      e->rearmTimer = 0;
      e->fired = 0;
    }
  }
}

}  // namespace

// The table is copied, so the caller's need not outlive the call. Null removes every hook.
void evt_SetHooks(const ScriptHooks* hooks) { g_hooks = hooks ? *hooks : ScriptHooks{}; }
const ScriptHooks& evt_Hooks() { return g_hooks; }

// Mission flags, the toggle and the hooks are not touched; they have setters of their own.
void evt_Clear() {
  g_evt.events.clear();
  g_evt.triggers.clear();
  g_evt.actions.clear();
  std::memset(g_evt.bitsA, 0, sizeof g_evt.bitsA);
  std::memset(g_evt.bitsB, 0, sizeof g_evt.bitsB);
  std::memset(g_evt.bitsC, 0, sizeof g_evt.bitsC);
  std::memset(g_evt.bitsD, 0, sizeof g_evt.bitsD);
  g_evt.objective[0] = g_evt.objective[1] = 0;
  g_evt.phase = 0;
}

void evt_Load() {
  size_t size = 0;
  const uint8_t* d = mission_EventSection(&size);
  evt_LoadSection(d, size);
}

// Replaces only the three lists. Group bits, objective bits and the phase stay until evt_Clear.
void evt_LoadSection(const uint8_t* d, size_t size) {
  g_evt.events.clear();
  g_evt.triggers.clear();
  g_evt.actions.clear();
  // Flipped before the data is checked, so a missing or rejected section counts as a load too.
  g_toggle = g_toggle ? 0 : 1;
  // The header is three 32-bit counts, hence 12 bytes.
  if (!d || size < 12) return;
  const int32_t E = rd_s32le(d), T = rd_s32le(d + 4), A = rd_s32le(d + 8);
  // The mission reader checked these; a section that disagrees loads nothing.
  const uint64_t need = 12 + uint64_t(E) * MISSION_EVENT_SIZE + uint64_t(T) * MISSION_TRIGGER_SIZE +
                        uint64_t(A) * MISSION_ACTION_SIZE;
  // A negative count would wrap to a huge number in the unsigned sum, so the signs are tested
  // separately.
  if (E < 0 || T < 0 || A < 0 || need > size) return;
  const uint8_t* ev = d + 12;
  const uint8_t* tr = ev + size_t(E) * MISSION_EVENT_SIZE;
  const uint8_t* ac = tr + size_t(T) * MISSION_TRIGGER_SIZE;
  g_evt.events.resize(size_t(E));
  g_evt.triggers.resize(size_t(T));
  g_evt.actions.resize(size_t(A));
  char line[128];
  for (int32_t i = 0; i < E; ++i) {
    MissionEvent m;
    mission_DecodeEvent(ev + size_t(i) * MISSION_EVENT_SIZE, &m);
    EvtEvent& e = g_evt.events[size_t(i)];
    e = EvtEvent{};
    e.flags = m.flags;
    e.firstTrigger = m.firstTrigger;
    e.firstAction = m.firstAction;
    // Negative delays become 0, so a timer above 0 means that a wait is pending.
    e.rearmDelay = m.rearmDelay > 0 ? m.rearmDelay : 0;
    e.delay = m.delay > 0 ? m.delay : 0;
    e.triggerCount = m.triggerCount;
    e.actionCount = m.actionCount;
    // Ranges are summed in 64 bits so a large first index cannot overflow. First trigger 3 with
    // count 2 needs at least 5 triggers in the section.
    if (e.firstTrigger < 0 || int64_t(e.firstTrigger) + e.triggerCount > T || e.actionCount < 0 ||
        e.firstAction < 0 || int64_t(e.firstAction) + e.actionCount > A) {
      std::snprintf(line, sizeof line, "Mission event %d: bad trigger or action range, left empty", i);
      logLine(line);
      e.firstTrigger = e.firstAction = 0;
      e.triggerCount = e.actionCount = 0;
      e.flags = 0;
      // Needed because an event with no triggers always holds; with the repeatable flag cleared as
      // well, nothing resets this.
      e.fired = 1;  // never runs
    }
  }
  for (int32_t i = 0; i < T; ++i) {
    MissionTrigger m;
    mission_DecodeTrigger(tr + size_t(i) * MISSION_TRIGGER_SIZE, &m);
    EvtTrigger& t = g_evt.triggers[size_t(i)];
    t = EvtTrigger{m.flags, m.type, m.subtype, m.a, m.b, m.c};
    // The stored bit is dropped; only the marker heights decide it, in prepareAreaTrigger.
    t.flags &= ~EVT_T_AREA_HEIGHT;
    // Checked against the total event count, so a trigger may refer to an event later in the list.
    if (const char* fault = triggerFault(t, E)) {
      std::snprintf(line, sizeof line, "Mission trigger %d (type %d.%d): bad %s, never true", i, t.type,
                    t.subtype, fault);
      logLine(line);
      t.type = t.subtype = 0;
      continue;
    }
    if (t.type == 1 && t.subtype == 10) prepareAreaTrigger(t, i);
  }
  for (int32_t i = 0; i < A; ++i) {
    MissionAction m;
    mission_DecodeAction(ac + size_t(i) * MISSION_ACTION_SIZE, &m);
    EvtAction& a = g_evt.actions[size_t(i)];
    a = EvtAction{m.type, m.valueType, m.a, m.b, m.more[0], m.more[1], m.more[2]};
    if (const char* fault = actionFault(a)) {
      std::snprintf(line, sizeof line, "Mission action %d (type %d): bad %s, does nothing", i, a.type, fault);
      logLine(line);
      a.type = 0;
      continue;
    }
    if (a.type == 12 || a.type == 13) prepareAreaAction(a, i);
  }
}

void evt_Evaluate(int32_t index) {
  if (index < 0 || size_t(index) >= g_evt.events.size()) return;
  evaluate(index);
}

bool evt_TriggersHold(int32_t index) {
  if (index < 0 || size_t(index) >= g_evt.events.size()) return false;
  return holds(g_evt.events[size_t(index)]);
}

// Spreads the work over eight calls: phase 2 visits events 2, 10, 18 and so on, and each ordinary
// event is evaluated once every eight calls. Start and end events are left to their own passes.
void evt_TickStaggered() {
  const int32_t n = int32_t(g_evt.events.size());
  for (int32_t i = g_evt.phase; i < n; i += 8)
    if (!(g_evt.events[size_t(i)].flags & (EVT_F_START | EVT_F_END))) evaluate(i);
  g_evt.phase = (g_evt.phase + 1) & 7;
}

// Runs in list order, so a later start event already sees the flags and fired states left by
// earlier ones.
void evt_RunStart() {
  for (int32_t i = 0; i < int32_t(g_evt.events.size()); ++i)
    if (g_evt.events[size_t(i)].flags & EVT_F_START) evaluate(i);
}

void evt_RunEnd() {
  for (int32_t i = 0; i < int32_t(g_evt.events.size()); ++i)
    if (g_evt.events[size_t(i)].flags & EVT_F_END) evaluate(i);
}

// Out-of-range groups and bits are ignored. Bits are only ever added one at a time; evt_Clear is
// what removes them.
void evt_SetGroupBitA(int32_t g, int32_t b) {
  // The 1 must be 64 bits wide, since b can reach 63.
  if (isGroup(g) && isBit64(b)) g_evt.bitsA[g] |= uint64_t(1) << b;
}
void evt_SetGroupBitB(int32_t g, int32_t b) {
  if (isGroup(g) && isBit64(b)) g_evt.bitsB[g] |= uint64_t(1) << b;
}
void evt_SetGroupBitC(int32_t g, int32_t b) {
  if (isGroup(g) && isBit64(b)) g_evt.bitsC[g] |= uint64_t(1) << b;
}
void evt_SetGroupBitD(int32_t g, int32_t w, int32_t b) {
  if (isGroup(g) && inRange(w, 0, EVT_WORDS - 1) && isBit32(b)) g_evt.bitsD[g][w] |= 1u << b;
}
bool evt_GroupBitA(int32_t g, int32_t b) { return isGroup(g) && isBit64(b) && (g_evt.bitsA[g] >> b & 1u); }
bool evt_GroupBitB(int32_t g, int32_t b) { return isGroup(g) && isBit64(b) && (g_evt.bitsB[g] >> b & 1u); }
bool evt_GroupBitC(int32_t g, int32_t b) { return isGroup(g) && isBit64(b) && (g_evt.bitsC[g] >> b & 1u); }
bool evt_GroupBitD(int32_t g, int32_t w, int32_t b) {
  return isGroup(g) && inRange(w, 0, EVT_WORDS - 1) && isBit32(b) && (g_evt.bitsD[g][w] >> b & 1u);
}

void evt_SetMissionFlag(int32_t bit, int on) {
  if (!isBit32(bit)) return;
  if (on)
    g_missionFlags |= 1u << bit;
  else
    g_missionFlags &= ~(1u << bit);
}
uint32_t evt_MissionFlags() { return g_missionFlags; }
void evt_SetMissionFlags(uint32_t flags) { g_missionFlags = flags; }
// Either pointer may be null when only one word is wanted.
void evt_GetObjectiveBits(uint32_t* first, uint32_t* second) {
  if (first) *first = g_evt.objective[0];
  if (second) *second = g_evt.objective[1];
}

void evt_ResetToggle() { g_toggle = 1; }
int32_t evt_Toggle() { return g_toggle; }
void evt_SetToggle(int32_t on) { g_toggle = on ? 1 : 0; }

int32_t evt_EventCount() { return int32_t(g_evt.events.size()); }
int32_t evt_TriggerCount() { return int32_t(g_evt.triggers.size()); }
int32_t evt_ActionCount() { return int32_t(g_evt.actions.size()); }
// Null for an index outside the list, which type 2 triggers rely on. The pointer is good only
// until the next load or clear.
const EvtEvent* evt_Event(int32_t i) {
  return i >= 0 && size_t(i) < g_evt.events.size() ? &g_evt.events[size_t(i)] : nullptr;
}
const EvtTrigger* evt_Trigger(int32_t i) {
  return i >= 0 && size_t(i) < g_evt.triggers.size() ? &g_evt.triggers[size_t(i)] : nullptr;
}
const EvtAction* evt_Action(int32_t i) {
  return i >= 0 && size_t(i) < g_evt.actions.size() ? &g_evt.actions[size_t(i)] : nullptr;
}
int32_t evt_Phase() { return g_evt.phase; }

// Feeds the state word by word in a fixed order, so equal states give equal sequences; changing
// the order changes the result of an order-dependent hash. 64-bit sets go low half first.
void evt_HashState(void (*word)(uint32_t v, void* user), void* user) {
  word(uint32_t(g_evt.events.size()), user);
  for (const EvtEvent& e : g_evt.events) {
    word(uint32_t(e.rearmTimer), user);
    word(uint32_t(e.countdown), user);
    word(e.fired, user);
  }
  // Load-time rewrites are part of the state too (types cleared, areas).
  for (const EvtTrigger& t : g_evt.triggers) {
    // Field a is left out because loading does not rewrite it.
    word(t.flags, user);
    word(uint32_t(t.type), user);
    word(uint32_t(t.b), user);
    word(uint32_t(t.c), user);
  }
  for (const EvtAction& a : g_evt.actions) word(uint32_t(a.type), user);
  for (int g = 0; g < EVT_GROUPS; ++g) {
    word(uint32_t(g_evt.bitsA[g]), user);
    word(uint32_t(g_evt.bitsA[g] >> 32), user);
    word(uint32_t(g_evt.bitsB[g]), user);
    word(uint32_t(g_evt.bitsB[g] >> 32), user);
    word(uint32_t(g_evt.bitsC[g]), user);
    word(uint32_t(g_evt.bitsC[g] >> 32), user);
    for (int w = 0; w < EVT_WORDS; ++w)
      if (g_evt.bitsD[g][w]) {
        // Empty words are skipped to keep the stream short, so the position goes in first; without
        // it the same bits in another group or word would look identical.
        word(uint32_t(g * EVT_WORDS + w), user);
        word(g_evt.bitsD[g][w], user);
      }
  }
  word(g_evt.objective[0], user);
  word(g_evt.objective[1], user);
  word(uint32_t(g_evt.phase), user);
  word(g_missionFlags, user);
  // The toggle counts only where a trigger reads it: a restart in place
  // differs from a fresh start in it alone.
  bool readsToggle = false;
  for (const EvtTrigger& t : g_evt.triggers) readsToggle = readsToggle || t.type == 4;
  if (readsToggle) word(uint32_t(g_toggle), user);
}
