// Sound definitions: the sound table, loop definitions, positional, delayed
// and ambient sound.
#include "audio/sdef.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "audio/dlg.h"
#include "audio/sdef_table.h"
#include "audio/snd.h"
#include "core/file.h"
#include "core/math.h"
#include "core/mem.h"
#include "core/session.h"
#include "core/util.h"
#include "world/listener.h"
#include "world/msglog.h"
#include "world/textnum.h"

namespace {

// Offsets from the listener are held within this, so that the distance
// estimate (largest + 11/32 + 1/4) of three of them stays inside 32 bits.
constexpr int64_t kOffsetLimit = 0x40000000;

// Indexed directly by sound id. An entry with flags 0 is an id without a definition; binding is a
// set index for bank sounds and a loop index for ambient ones, with -1 for none because 0 is a
// valid index in both.
SoundDef g_table[SDEF_IDS];

// One block sized by the first pass over loop.def and filled by the second, so g_loopCount never
// exceeds g_loopCapacity. Ambient bindings and emitters hold indices into it.
AmbientDef* g_loops = nullptr;
int32_t g_loopCount = 0;
int32_t g_loopCapacity = 0;
int32_t g_loopVersion = 0;

SndBank g_banks[2];
int g_bankOpen[2];
// Whole units per second. It stays 0 until sdef_LoadBanks sets it, and while it is 0
// sdef_PlayAtDelayed plays at once instead of dividing by it.
int32_t g_speed = 0;

// A sound waiting for its travel time. Only the place is kept, so distance and pan are worked out
// from where the listener stands when it finally plays.
struct Delayed {
  int32_t used, id, x, y, z, ticks;
};
Delayed g_delayed[SDEF_DELAY_SLOTS];

// A slot is free when its object id is 0. Objects store slot + 1 in their emitter field, so 0
// there means no emitter.
AmbientEmitter g_emitters[SDEF_EMITTERS];
// Starts at 1 because 0 is what the query functions return for no emitter.
uint32_t g_nextSerial = 1;

// The voice remembers the emitter's serial, not its slot: when a slot is cleared and taken by
// another loop, the serial differs and the old sound is stopped instead of being carried over. A
// handle of 0 marks the voice free.
struct AmbientVoice {
  uint32_t serial;
  SoundHandle handle;
};
AmbientVoice g_voices[SDEF_AMBIENT_VOICES];
int32_t g_updateCounter = 0;

struct Listener {
  int32_t x, y, z;
  uint32_t heading;
  int32_t extra;
};
Listener g_listener{};

// Marker items that carry a loop, and the ambient id each one sounds.
const int32_t kMarkerLoops[][2] = {
    {6045, 605}, {6051, 615}, {6057, 625}, {6063, 635}, {6069, 645}, {6070, 650}, {6071, 651},
    {6081, 666}, {6082, 606}, {6083, 616}, {6084, 626}, {6085, 636}, {6086, 646}, {6087, 667},
};

int32_t clampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Subtracts in 64 bits because two 32-bit coordinates can lie further apart than 32 bits hold:
// 2000000000 and -2000000000 differ by 4000000000, which is held at 1073741824. The limit is the
// same on both sides, so abs32 never meets the one value it cannot negate.
int32_t offset(int32_t a, int32_t b) {
  int64_t d = int64_t(a) - b;
  if (d > kOffsetLimit) d = kOffsetLimit;
  if (d < -kOffsetLimit) d = -kOffsetLimit;
  return static_cast<int32_t>(d);
}
int32_t abs32(int32_t v) { return v < 0 ? -v : v; }

int32_t distanceTo(int32_t x, int32_t y, int32_t z) {
  return math_Distance3(abs32(offset(x, g_listener.x)), abs32(offset(y, g_listener.y)),
                        abs32(offset(z, g_listener.z)));
}

// Puts the table back to the built-in definitions and drops every binding, so sounds stay silent
// until sdef_LoadBanks binds them again by name.
void clearTable() {
  std::memset(g_table, 0, sizeof g_table);
  for (SoundDef& e : g_table) e.binding = -1;
  int32_t n = 0;
  const SdefBuiltin* b = sdef_Builtin(&n);
  for (int32_t i = 0; i < n; ++i) {
    if (b[i].id < 0 || b[i].id >= SDEF_IDS) continue;
    SoundDef& e = g_table[b[i].id];
    e.id = b[i].id;
    std::snprintf(e.name, sizeof e.name, "%s", b[i].name);
    e.flags = b[i].kind;
  }
}

void clearEmitters() {
  for (AmbientEmitter& e : g_emitters) e = AmbientEmitter{};
}

void clearDelayed() { std::memset(g_delayed, 0, sizeof g_delayed); }

void reserveAmbientVoices(int flag) {
  for (int v = 0; v < SDEF_AMBIENT_VOICES; ++v) snd_ReserveVoice(SDEF_FIRST_AMBIENT_VOICE + v, flag);
}

// ---- loop.def

bool isVersionLine(const TokenList* list) {
  return list->count > 0 && strcasecmp(list->tokens[0], "version") == 0;
}

// First pass over loop.def: sizes the table and records the version. It also counts lines that
// fillLoopLine may refuse, so the capacity is an upper bound and not the final count.
int countLoopLine(TokenList* list, int) {
  if (!list || list->count == 0) return 0;
  if (isVersionLine(list)) {
    if (list->count > 1) g_loopVersion = textnum_Int(list->tokens[1]);
    return 0;
  }
  ++g_loopCapacity;
  return 0;
}

void logSkippedLine(int line, const char* why) {
  char text[128];
  std::snprintf(text, sizeof text, "loop.def line %d skipped: %s", line, why);
  util_ErrorLog(text);
}

int fillLoopLine(TokenList* list, int lineNumber) {
  if (!list || list->count == 0 || isVersionLine(list)) return 0;
  // Keeps the second read inside the block even if it delivers more lines than the first one
  // counted.
  if (g_loopCount >= g_loopCapacity) return 0;
  const char* name = list->tokens[0];
  const char* wave = list->count > 1 ? list->tokens[1] : "";
  if (std::strlen(name) >= size_t(SDEF_LOOP_NAME_SIZE) || name[0] == 0) {
    logSkippedLine(lineNumber, "name longer than 11 characters");
    return 0;
  }
  if (!textnum_IsPlainName(wave, SDEF_LOOP_NAME_SIZE)) {
    logSkippedLine(lineNumber, "wave name is not a plain name of at most 11 characters");
    return 0;
  }
  // Missing fields read as 0. A line that stops after the volume therefore has a maximum of 0,
  // which caps the loop's volume at 0 at every distance.
  auto num = [&](int i) { return list->count > i ? textnum_Int(list->tokens[i]) : 0; };
  AmbientDef& a = g_loops[g_loopCount++];
  std::memset(&a, 0, sizeof a);
  textnum_CopyField(a.name, sizeof a.name, name);
  textnum_CopyField(a.wave, sizeof a.wave, wave);
  a.volume = static_cast<uint8_t>(clampInt(num(2), 0, 255));
  a.maximum = static_cast<uint8_t>(clampInt(num(3), 0, 255));
  // The limit applies to whole units, before the shift to 16.16: a range of 40 is stored as
  // 2621440.
  a.range = clampInt(num(4), 0, SDEF_MAX_LOOP_RANGE) << 16;
  a.value6 = num(5);
  a.value7 = num(6);
  // Option words may come in any order and any case from the eighth token on; unknown words are
  // ignored.
  for (int i = 7; i < list->count; ++i) {
    if (strcasecmp(list->tokens[i], "UseRPM") == 0) a.flags |= SDEF_LOOP_USE_RPM;
    if (strcasecmp(list->tokens[i], "UseDoppler") == 0) a.flags |= SDEF_LOOP_USE_DOPPLER;
  }
  return 0;
}

// ---- banks

// The set an id plays and its bank; -1 when it plays nothing.
int32_t boundSet(int32_t id, SndBank** bank) {
  if (id < 0 || id >= SDEF_IDS) return -1;
  const SoundDef& e = g_table[id];
  if (!(e.flags & SDEF_KIND_BANK) || e.binding < 0) return -1;
  // A binding is an index into one particular bank, so it means nothing without this flag.
  // sdef_LoadBanks sets the two together.
  const int which = (e.flags & SDEF_FROM_SECOND) ? 1 : 0;
  if (!g_bankOpen[which]) return -1;
  if (!sndtrig_Set(&g_banks[which], e.binding)) return -1;
  *bank = &g_banks[which];
  return e.binding;
}

// Plays without a range test, at pitch 1.0 on any free voice. The callers pass distance 0, which
// gives ranged layers their full volume.
void play(int32_t id, int32_t pan, int32_t distance) {
  SndBank* bank = nullptr;
  const int32_t set = boundSet(id, &bank);
  if (set < 0) return;
  SoundPlayParams p{0x10000, pan, 255, -1, 0, distance};
  sndtrig_PlaySet(set, p, bank);
}

// ---- ambient

bool loadLoopSample(int32_t index) {
  AmbientDef& a = g_loops[index];
  if (a.sample) return true;
  if (a.failed) return false;
  // Loops naming the same wave share one sample. If two loops both use "fire", the first to load
  // owns the sample and the second borrows the pointer with the ownership flag off, so
  // sdef_StopAmbient frees it once.
  for (int32_t i = 0; i < g_loopCount; ++i)
    if (i != index && g_loops[i].sample && strcasecmp(g_loops[i].wave, a.wave) == 0) {
      a.sample = g_loops[i].sample;
      a.flags = static_cast<uint8_t>(a.flags & ~SDEF_LOOP_OWNS_SAMPLE);
      return true;
    }
  // The extra 8 bytes leave room for the extension added below.
  char name[SDEF_LOOP_NAME_SIZE + 8];
  std::snprintf(name, sizeof name, "%s", a.wave);
  if (!util_SetExtension(name, sizeof name, "wav")) {
    a.failed = 1;
    return false;
  }
  a.sample = snd_LoadSample(name);
  if (!a.sample) {
    a.failed = 1;  // engine loops attach again every think: do not read it again and again
    return false;
  }
  a.flags |= SDEF_LOOP_OWNS_SAMPLE;
  return true;
}

bool sameRef(const ObjRef& a, const ObjRef& b) {
  return a.id == b.id && a.serial == b.serial && a.generation == b.generation;
}

// Clears a slot and the object's emitter field when it names the slot.
void clearEmitter(int32_t slot) {
  AmbientEmitter& e = g_emitters[slot];
  // An object can hold several loops while its field names just one slot, the last one attached.
  // The field is reset only if it names this slot, so clearing an older loop does not disturb the
  // newer one.
  if (DCB* o = dcb_Deref(e.object))
    if (o->emitter == slot + 1) o->emitter = 0;
  e = AmbientEmitter{};
}

struct Candidate {
  int32_t slot, volume;
};
// What one ambient voice should be sounding after this update; matched is set once a running voice
// already carries it.
struct Wanted {
  const SampHeader* sample;
  uint32_t serial;
  int32_t slot, volume, matched, pitch, pan;
};

}  // namespace

// ---------------------------------------------------------------- start-up

void sdef_Reset() {
  // Forgets the loop table, banks and voices without freeing or stopping them, so whatever is
  // still held has to be released first.
  clearTable();
  g_loops = nullptr;
  g_loopCount = g_loopCapacity = g_loopVersion = 0;
  std::memset(g_banks, 0, sizeof g_banks);
  g_bankOpen[0] = g_bankOpen[1] = 0;
  g_speed = 0;
  clearDelayed();
  clearEmitters();
  g_nextSerial = 1;
  std::memset(g_voices, 0, sizeof g_voices);
  g_updateCounter = 0;
  g_listener = Listener{};
}

// Reads the file twice, once to count and once to fill. It must run before sdef_LoadBanks, which
// binds ambient ids to the loops found here. The old table is freed but not the samples its
// entries own, so sdef_StopAmbient has to come before a second call.
void sdef_Init(const char* loopDefName) {
  if (g_loops) mem_FreeMem(g_loops);
  g_loops = nullptr;
  g_loopCount = g_loopCapacity = g_loopVersion = 0;
  clearTable();
  clearEmitters();
  if (!loopDefName) return;
  const uint32_t key = util_GetDefFileKey();
  // An unreadable file or one without loop lines leaves an empty loop table; bank sounds work
  // without it.
  if (util_ReadDefFile(loopDefName, countLoopLine, key) != 0 || g_loopCapacity == 0) {
    g_loopCapacity = 0;
    return;
  }
  g_loops = static_cast<AmbientDef*>(
      mem_GetMemEx(uint64_t(g_loopCapacity) * sizeof(AmbientDef), 16, 0, "Ambient Defs"));
  if (!g_loops) {
    util_ErrorLog("Sound Defs - Out of Memory!");
    g_loopCapacity = 0;
    return;
  }
  std::memset(g_loops, 0, size_t(g_loopCapacity) * sizeof(AmbientDef));
  util_ReadDefFile(loopDefName, fillLoopLine, key);
}

// ---------------------------------------------------------------- the table

const SoundDef* sdef_Entry(int32_t id) { return id >= 0 && id < SDEF_IDS ? &g_table[id] : nullptr; }

const char* sdef_Name(int32_t id) { return id >= 0 && id < SDEF_IDS ? g_table[id].name : ""; }

// Returns 0 both for an unknown name and for a match at id 0, so callers cannot tell these apart.
// Entries without a definition are passed over.
int32_t sdef_FindSound(const char* name) {
  if (!name || !*name) return 0;
  for (int32_t i = 0; i < SDEF_IDS; ++i)
    if (g_table[i].flags && strcasecmp(g_table[i].name, name) == 0) return i;
  return 0;
}

int32_t sdef_LoopCount() { return g_loopCount; }
const AmbientDef* sdef_Loop(int32_t index) {
  return g_loops && index >= 0 && index < g_loopCount ? &g_loops[index] : nullptr;
}
int32_t sdef_LoopVersion() { return g_loopVersion; }

// ---------------------------------------------------------------- missions

void sdef_LoadBanks(const char* mainBank, const char* secondBank) {
  g_speed = SDEF_SPEED_OF_SOUND;
  clearDelayed();
  // A bank that is already open is kept, so a repeated call only binds the names again.
  if (!g_bankOpen[0] && mainBank) g_bankOpen[0] = sndtrig_OpenDefault(mainBank, &g_banks[0]);
  if (!g_bankOpen[1] && secondBank && file_Exists(secondBank))
    g_bankOpen[1] = sndtrig_OpenDefault(secondBank, &g_banks[1]);
  // A set in the second bank replaces one of the same name in the main bank. If "door" is set 3 in
  // the main bank and set 0 in the second, the entry gets binding 0 and SDEF_FROM_SECOND. Both are
  // reset first so that no index from an earlier mission survives.
  for (SoundDef& e : g_table) {
    if (e.flags & SDEF_KIND_BANK) {
      e.flags &= ~SDEF_FROM_SECOND;
      e.binding = -1;
      const int32_t second = g_bankOpen[1] ? sndtrig_FindSet(e.name, &g_banks[1]) : -1;
      if (second >= 0) {
        e.binding = second;
        e.flags |= SDEF_FROM_SECOND;
      } else if (g_bankOpen[0]) {
        e.binding = sndtrig_FindSet(e.name, &g_banks[0]);
      }
    } else if (e.flags & SDEF_KIND_AMBIENT) {
      e.binding = -1;
      // The first loop with the name wins. Without a match the binding stays -1 and
      // sdef_AttachEmitter refuses the id.
      for (int32_t i = 0; i < g_loopCount; ++i)
        if (strcasecmp(g_loops[i].name, e.name) == 0) {
          e.binding = i;
          break;
        }
    }
  }
  reserveAmbientVoices(1);

  // The mission's dialogue: its file name with the extension "dbf".
  char name[SESSION_MISSION_LEN + 8];
  std::snprintf(name, sizeof name, "%s", g_session.missionFile);
  if (name[0] && util_SetExtension(name, sizeof name, "dbf") && textnum_IsPlainName(name, sizeof name) &&
      file_Exists(name)) {
    dlg_Load(name);
    dlg_SetTickRate(SDEF_TICKS_PER_SECOND);
    dlg_SetParamsCallback(sdef_DialogueParams);
    dlg_SetSubtitleCallback(sdef_ShowSubtitle);
  }
}

SndBank* sdef_Bank(int which) { return which == 0 || which == 1 ? &g_banks[which] : nullptr; }

void sdef_RestartMission() {
  // Banks and bindings survive a restart, but all emitters and loop samples go, so loops must be
  // attached again afterwards.
  snd_StopAll();
  sdef_StopAmbient();
  clearDelayed();
  reserveAmbientVoices(1);
}

void sdef_Shutdown() {
  // Sounds are stopped before the dialogue data and banks are released, because playing voices use
  // samples that belong to them.
  dlg_StopAll();
  snd_StopAll();
  sdef_StopAmbient();
  dlg_Reap();
  dlg_Free();
  reserveAmbientVoices(0);
  for (int b = 0; b < 2; ++b) {
    sndtrig_Close(&g_banks[b]);
    g_bankOpen[b] = 0;
  }
  // Ambient bindings are left alone: they point into the loop table, which outlives the mission.
  // Bank bindings would name sets that no longer exist.
  for (SoundDef& e : g_table)
    if (e.flags & SDEF_KIND_BANK) {
      e.binding = -1;
      e.flags &= ~SDEF_FROM_SECOND;
    }
  clearDelayed();
}

int32_t sdef_MarkerSound(int32_t itemId) {
  for (const auto& m : kMarkerLoops)
    if (m[0] == itemId) return m[1];
  return 0;
}

void sdef_AttachMarkerSounds() {
  const int32_t n = dcb_TableSize(DCB_MARKERS);
  for (int32_t i = 0; i < n; ++i) {
    DCB* d = dcb_At(DCB_MARKERS, i);
    if (!d || d->itemIndex == 0 || !d->def) continue;
    // Markers whose item is not in the list give 0 and are skipped.
    const int32_t id = sdef_MarkerSound(d->def->id);
    if (id) sdef_AttachEmitter(d, id, 0, 0);
  }
}

// ---------------------------------------------------------------- playing

int32_t sdef_PanTo(int32_t x, int32_t y) {
  const int32_t dx = offset(x, g_listener.x), dy = offset(y, g_listener.y);
  // A sound at the listener's own spot (his footsteps) has no direction: it
  // plays as if ahead, not from the angle 0 that the arc tangent gives.
  const uint32_t a = (dx | dy) ? math_Atan2(dx, dy) : g_listener.heading;
  // The subtraction wraps round the full circle, and its top byte becomes the pan. A source
  // straight ahead gives 255, one at a difference of 0x40000000 (a quarter turn) gives 255 - 64 =
  // 191, and one just on the other side of straight ahead gives 0, so 255 and 0 are neighbours.
  return 255 - static_cast<int32_t>(((g_listener.heading - a) >> 24) & 255u);
}

void sdef_Play(int32_t id) { play(id, 0, 0); }

// Takes only the direction from the position; the sound is as loud as one at the listener.
void sdef_PlayAt2D(int32_t id, int32_t x, int32_t y) { play(id, sdef_PanTo(x, y), 0); }

void sdef_PlayAt(int32_t id, int32_t x, int32_t y, int32_t z) {
  SndBank* bank = nullptr;
  const int32_t set = boundSet(id, &bank);
  if (set < 0) return;
  const int32_t distance = distanceTo(x, y, z);
  // Compares whole units with the fraction dropped, so a distance of 40.9 still passes a range of
  // 40. Sets out of range never reach the mixer or take a voice.
  if (static_cast<uint32_t>(distance >> 16) > sndtrig_Set(bank, set)->range) return;
  SoundPlayParams p{0x10000, sdef_PanTo(x, y), 255, -1, 0, distance};
  sndtrig_PlaySet(set, p, bank);
}

void sdef_PlayAtDelayed(int32_t id, int32_t x, int32_t y, int32_t z) {
  SndBank* bank = nullptr;
  const int32_t set = boundSet(id, &bank);
  if (set < 0) return;
  const int32_t d = distanceTo(x, y, z) >> 16;
  if (static_cast<uint32_t>(d) > sndtrig_Set(bank, set)->range) return;
  // Near sounds are not worth a slot, and a speed of 0 would divide by zero below.
  if (d < SDEF_NEAR_UNITS || g_speed == 0) {
    sdef_PlayAt(id, x, y, z);
    return;
  }
  // When every slot is taken the sound is dropped; it is not played early.
  for (Delayed& s : g_delayed)
    if (!s.used) {
      // Multiplies before dividing to keep the precision. With 30 ticks a second and a speed of
      // 1000, 300 units give 9000 / 1000 = 9 ticks, while dividing first would give 0.
      const uint32_t ticks = uint32_t(d) * uint32_t(SDEF_TICKS_PER_SECOND) / uint32_t(g_speed);
      s = Delayed{1, id, x, y, z, static_cast<int32_t>(ticks)};
      return;
    }
}

void sdef_TickDelayed() {
  for (Delayed& s : g_delayed) {
    if (!s.used) continue;
    // A count of 3 plays on the third call, and a count of 0 plays on the next one.
    if (--s.ticks > 0) continue;
    // The slot is copied and freed before playing. sdef_PlayAt measures from the listener's
    // present position, so a sound he has since moved away from can fall out of range and stay
    // silent.
    const Delayed d = s;
    s = Delayed{};
    sdef_PlayAt(d.id, d.x, d.y, d.z);
  }
}

int32_t sdef_DelayedCount() {
  int32_t n = 0;
  for (const Delayed& s : g_delayed) n += s.used ? 1 : 0;
  return n;
}

int32_t sdef_GetRange(int32_t id) {
  SndBank* bank = nullptr;
  const int32_t set = boundSet(id, &bank);
  if (set < 0) return 0;
  const uint32_t range = sndtrig_Set(bank, set)->range;
  // Whole units become 16.16, which holds at most 32767 of them: a range of 32768 or more returns
  // INT32_MAX instead of overflowing.
  return range > 0x7FFFu ? INT32_MAX : static_cast<int32_t>(range << 16);
}

void sdef_SetListener(int32_t x, int32_t y, int32_t z, uint32_t heading, int32_t extra) {
  g_listener = Listener{x, y, z, heading, extra};
  listener_Set(x, y, z);
}

// ---------------------------------------------------------------- ambient

int32_t sdef_AttachEmitter(DCB* object, int32_t id, uint8_t key, uint8_t extra) {
  // Returns slot + 1, or 0 when the id is not a bound loop, its sample cannot be loaded, the
  // object has no reference or no slot is free. Nothing sounds yet; sdef_UpdateAmbient starts the
  // voice if the loop is near and loud enough.
  if (!object || id < 0 || id >= SDEF_IDS) return 0;
  const SoundDef& e = g_table[id];
  if (!(e.flags & SDEF_KIND_AMBIENT) || e.binding < 0 || e.binding >= g_loopCount) return 0;
  if (!loadLoopSample(e.binding)) return 0;
  const ObjRef ref = dcb_Ref(object);
  if (ref.id == 0) return 0;
  // Attaching the same loop again finds the existing slot and keeps its serial, so callers may
  // repeat the call without restarting the sound. The stored key and extra are not changed by it.
  for (int32_t s = 0; s < SDEF_EMITTERS; ++s)
    if (g_emitters[s].def == e.binding && sameRef(g_emitters[s].object, ref)) return s + 1;
  for (int32_t s = 0; s < SDEF_EMITTERS; ++s)
    if (g_emitters[s].object.id == 0) {
      g_emitters[s] = AmbientEmitter{e.binding, ref, g_nextSerial++, key, extra};
      object->emitter = s + 1;
      return s + 1;
    }
  return 0;
}

// Removes the object's loops that were attached with this key and leaves the others. The voice
// itself stops at the next full sdef_UpdateAmbient, when its serial is no longer wanted.
void sdef_DetachEmitter(DCB* object, uint8_t key) {
  const ObjRef ref = dcb_Ref(object);
  if (ref.id == 0) return;
  for (int32_t s = 0; s < SDEF_EMITTERS; ++s)
    if (g_emitters[s].object.id != 0 && g_emitters[s].key == key && sameRef(g_emitters[s].object, ref)) clearEmitter(s);
}

// Matches by world slot alone, ignoring serial and generation, so it also removes emitters left by
// an earlier object in the same slot.
void sdef_DetachAll(DCB* object) {
  const int32_t ws = dcb_WorldSlot(object);
  if (ws < 0) return;
  for (int32_t s = 0; s < SDEF_EMITTERS; ++s)
    if (g_emitters[s].object.id != 0 && g_emitters[s].object.id == ws + 1) {
      // Works on the given object directly, so it does not depend on the stored reference still
      // resolving.
      if (object->emitter == s + 1) object->emitter = 0;
      g_emitters[s] = AmbientEmitter{};
    }
}

void sdef_UpdateAmbient() {
  // Does its work on every eighth call: gather the loops in range, keep the loudest, then make the
  // reserved voices agree with that choice.
  if (++g_updateCounter < 8) return;
  g_updateCounter = 0;

  Candidate cand[SDEF_CANDIDATES];
  int n = 0;
  for (int32_t s = 0; s < SDEF_EMITTERS; ++s) {
    const AmbientEmitter& e = g_emitters[s];
    if (e.object.id == 0) continue;
    const DCB* o = dcb_Deref(e.object);
    if (!o || e.def >= g_loopCount) {
      clearEmitter(s);  // freed or reused: its loop stops below
      continue;
    }
    // Goes on instead of leaving the loop, so that emitters of freed objects further along are
    // still cleared.
    if (n >= SDEF_CANDIDATES) continue;
    const AmbientDef& a = g_loops[e.def];
    const int32_t dx = abs32(offset(o->x, g_listener.x));
    const int32_t dy = abs32(offset(o->y, g_listener.y));
    // A cheap test on two axes that spares the distance estimate for far objects.
    if (dx > a.range || dy > a.range) continue;
    const int32_t dist = math_Distance3(dx, dy, abs32(offset(o->z, g_listener.z)));
    if (dist > a.range) continue;
    cand[n++] = Candidate{s, sndtrig_DistanceVolume(dist, a.range, a.volume, a.maximum)};
  }
  // Sorts only as far as needed: each pass brings the loudest remaining candidate to position p,
  // and the rest are cut off. With no more candidates than voices the order does not matter.
  if (n > SDEF_AMBIENT_VOICES) {
    for (int p = 0; p < SDEF_AMBIENT_VOICES; ++p)
      for (int j = p + 1; j < n; ++j)
        if (cand[j].volume > cand[p].volume) {
          const Candidate t = cand[p];
          cand[p] = cand[j];
          cand[j] = t;
        }
    n = SDEF_AMBIENT_VOICES;
  }
  Wanted wanted[SDEF_AMBIENT_VOICES];
  int w = 0;
  for (int i = 0; i < n; ++i) {
    const AmbientEmitter& e = g_emitters[cand[i].slot];
    const DCB* o = dcb_Deref(e.object);
    const AmbientDef& a = g_loops[e.def];
    if (!o || !a.sample) continue;
    // A soundRate of 0 means normal pitch, 1.0 in 16.16.
    wanted[w++] = Wanted{a.sample,         e.serial, cand[i].slot, cand[i].volume, 0,
                         o->soundRate ? o->soundRate : 0x10000, sdef_PanTo(o->x, o->y)};
  }
  // Voices already sounding a wanted loop are adjusted in place, so the loop continues without a
  // break. The others stop here, before the next step looks for free voices.
  for (AmbientVoice& v : g_voices) {
    if (!v.handle) continue;
    Wanted* match = nullptr;
    for (int i = 0; i < w && !match; ++i)
      if (wanted[i].serial == v.serial) match = &wanted[i];
    if (match) {
      snd_SetSoundParams(v.handle, match->pan, match->volume, match->pitch);
      match->matched = 1;
    } else {
      snd_StopSound(v.handle);
      v = AmbientVoice{};
    }
  }
  for (int i = 0; i < w; ++i) {
    if (wanted[i].matched) continue;
    for (int k = 0; k < SDEF_AMBIENT_VOICES; ++k)
      if (!g_voices[k].handle) {
        g_voices[k].serial = wanted[i].serial;
        // If no handle comes back the voice still counts as free, and the loop is tried again at
        // the next full update.
        g_voices[k].handle = snd_QueueNext(wanted[i].sample, wanted[i].pan, wanted[i].volume, wanted[i].pitch,
                                           SDEF_FIRST_AMBIENT_VOICE + k);
        break;
      }
  }
}

void sdef_StopAmbient() {
  // Voices stop before the samples they play are freed.
  for (AmbientVoice& v : g_voices) {
    if (v.handle) snd_StopSound(v.handle);
    v = AmbientVoice{};
  }
  // Only the owning entry frees a shared sample. The next loop then clears the pointer in every
  // entry, since borrowers would otherwise keep one to freed memory.
  for (int32_t i = 0; i < g_loopCount; ++i)
    if ((g_loops[i].flags & SDEF_LOOP_OWNS_SAMPLE) && g_loops[i].sample) snd_FreeSample(g_loops[i].sample);
  for (int32_t i = 0; i < g_loopCount; ++i) {
    g_loops[i].sample = nullptr;
    g_loops[i].flags = static_cast<uint8_t>(g_loops[i].flags & ~SDEF_LOOP_OWNS_SAMPLE);
    // Waves that failed to load get another try after a restart or in the next mission.
    g_loops[i].failed = 0;
  }
  for (int32_t s = 0; s < SDEF_EMITTERS; ++s)
    if (g_emitters[s].object.id != 0) clearEmitter(s);
}

int32_t sdef_EmitterCount() {
  int32_t n = 0;
  for (const AmbientEmitter& e : g_emitters) n += e.object.id != 0 ? 1 : 0;
  return n;
}
uint32_t sdef_AmbientVoiceSerial(int k) {
  return k >= 0 && k < SDEF_AMBIENT_VOICES && g_voices[k].handle ? g_voices[k].serial : 0;
}
SoundHandle sdef_AmbientVoiceHandle(int k) { return k >= 0 && k < SDEF_AMBIENT_VOICES ? g_voices[k].handle : 0; }
uint32_t sdef_EmitterSerial(int32_t slot) {
  return slot >= 0 && slot < SDEF_EMITTERS && g_emitters[slot].object.id != 0 ? g_emitters[slot].serial : 0;
}

// ---------------------------------------------------------------- dialogue

void sdef_PlayDialogue(int32_t n) {
  if (n == 0) return;
  char name[16];
  // Pads to three digits: 7 starts "dlg007".
  std::snprintf(name, sizeof name, "dlg%03i", static_cast<int>(n));
  dlg_Start(name);
}

int sdef_DialogueParams(DialogueLineParams* params) {
  if (!params) return 0;
  const int32_t v = g_session.dialogueVolume;
  // At volume 0 the parameters are left untouched and the result is 0.
  if (v == 0) return 0;
  params->pan = 0;
  params->pitch = 0x10000;
  // Scales 0..256 to 0..255: 256 gives 255 and 128 gives 127. A negative setting is raised to 0
  // first, so it returns 1 with a silent volume.
  params->volume = clampInt(static_cast<int32_t>((int64_t(clampInt(v, 0, 256)) * 255) >> 8), 0, 255);
  return 1;
}

void sdef_ShowSubtitle(const char* text) {
  if (text && *text) msglog_AddChat(text, -1);
}
