/*
 * Synthesises short tones, wraps them as WAV data and builds a sound bank whose sets refer to them
 * by index. Sets are named through the built-in sound table, and the weapon sounds among them are
 * found by following the sample mission's loadouts. kit_SampleSoundEntries is the last step: it
 * packs the bank, the loop definitions and the loop's recording as archive entries. Nothing is
 * cached, so each call for the bank synthesises the recordings again.
 */
#include "tools/kit/sample_sound.h"

#include <set>

#include "audio/sdef_table.h"
#include "core/math.h"
#include "core/util.h"
#include "tools/kit/deffile.h"
#include "tools/kit/sample.h"
#include "tools/kit/wav.h"
#include "world/wpn.h"

namespace {

// Samples a second, used both to synthesise the tones and to label the WAV data. If the two
// differed, the tones would play at the wrong pitch.
constexpr int kRate = 22050;

// Returns the first name listed for the id, or an empty string when the table lacks it.
std::string nameOf(int32_t id) {
  int32_t n = 0;
  const SdefBuiltin* b = sdef_Builtin(&n);
  for (int32_t i = 0; i < n; ++i)
    if (b[i].id == id) return b[i].name;
  return "";
}

// Several ids may share a name, and the lowest one is returned whatever the table's order; an
// unknown name gives -1.
int32_t idOf(const std::string& name) {
  int32_t n = 0;
  const SdefBuiltin* b = sdef_Builtin(&n);
  int32_t best = -1;
  for (int32_t i = 0; i < n; ++i)
    if (name == b[i].name && (best < 0 || b[i].id < best)) best = b[i].id;
  return best;
}

std::vector<uint8_t> wav(const std::vector<int16_t>& s) {
  std::vector<uint8_t> out;
  kit_WavBuild16(s, 1, kRate, &out, nullptr);
  return out;
}

// The sounds of the sample mission's loadouts: fire, bolt, reload, empty.
void loadoutSounds(std::set<int32_t>* fire, std::set<int32_t>* clicks) {
  // Follows each gear slot to its weapon choice, that to its weapons, and each weapon to its round
  // kind, which holds the sound ids. Index 0 and indices outside the tables are skipped. Weapons
  // may share sounds, and the std::set keeps one of each id, so kit_SampleBank doesn't add a set
  // twice for the same shot.
  const KitBmsMission m = kit_SampleMission();
  for (int g = 0; g < 4; ++g) {
    const int32_t c = m.defaultGear[g];
    if (c <= 0 || c >= WPN_CHOICES) continue;
    const WeaponChoice& choice = wpn_BuiltinChoices()[c];
    for (int w = 0; w < WPN_CHOICE_WEAPONS; ++w) {
      const int32_t n = choice.weapons[w];
      if (n <= 0 || n >= WPN_WEAPONS) continue;
      const int32_t k = wpn_BuiltinWeapons()[n].roundKind;
      if (k <= 0 || k >= WPN_ROUND_KINDS) continue;
      const RoundKind& r = wpn_BuiltinRounds()[k];
      if (r.fireSound) fire->insert(r.fireSound);
      for (int32_t s : {r.boltSound, r.reloadSound, r.extraSound})
        if (s) clicks->insert(s);
    }
  }
}

// The values are indices into the bank's sounds, which the members refer to by number. kSoundCount
// must stay last, as it sizes that array.
enum Sound { kShotNear, kShotFar, kClick, kImpact, kFlyBy, kBlast, kStepA, kStepB, kPickup, kSoundCount };

KitPwfLayer layer(uint32_t flags, uint32_t range, std::vector<KitPwfMember> members) {
  KitPwfLayer l;
  l.flags = flags;
  l.range = range;
  l.members = std::move(members);
  return l;
}

KitPwfMember member(uint32_t sound, int32_t pitch = 0x10000, int32_t volume = 255) {
  KitPwfMember m;
  m.sound = sound;
  m.pitchBase = pitch;
  m.volume = volume;
  return m;
}

// The set keeps the id's name but not the id, which is why kit_SampleSoundSets has to look ids up
// again by name.
KitPwfSet set(int32_t id, uint32_t range, std::vector<KitPwfLayer> layers) {
  KitPwfSet s;
  s.name = nameOf(id);
  s.range = range;
  s.layers = std::move(layers);
  return s;
}

}  // namespace

std::vector<int16_t> kit_SynthTone(int freq, int ms, int amp, bool fade) {
  std::vector<int16_t> out;
  if (freq <= 0 || ms <= 0) return out;
  // Part samples are cut off: 250 ms gives 5512, not 5512.5.
  const uint64_t n = uint64_t(kRate) * uint64_t(ms) / 1000;
  out.reserve(size_t(n));
  // Each angle is worked out from i and not by adding a rounded step, so no error builds up. At
  // 441 Hz sample 50 gives exactly 2^32, which the cast turns into 0, the start of the next
  // period. The shift needs i * freq below 2^32.
  for (uint64_t i = 0; i < n; ++i) {
    // The angle of sample i exactly (2^32 a turn), so whole periods close.
    const uint32_t angle = uint32_t(((i * uint64_t(freq)) << 32) / uint64_t(kRate));
    int32_t s = 0;
    math_SinCos(angle, &s, nullptr);
    // Treats 1 << 22 as the sine's full scale, which gives exactly amp at the peak, so amp itself
    // must fit in 16 bits.
    int64_t v = (int64_t(s) * amp) >> 22;
    // Multiplies before dividing, since the fraction alone would be 0 in integers for each sample
    // but the first. The last sample still has 1/n of its level.
    if (fade) v = v * int64_t(n - i) / int64_t(n);
    out.push_back(int16_t(v));
  }
  return out;
}

// Reads the list back from the finished bank, so it can't drift from the sets really built. An id
// here may be lower than the one the set was made for, if both share a name.
std::vector<KitSampleSoundSet> kit_SampleSoundSets() {
  std::vector<KitSampleSoundSet> out;
  for (const KitPwfSet& s : kit_SampleBank().sets) out.push_back({idOf(s.name), s.name});
  return out;
}

KitPwfBank kit_SampleBank() {
  KitPwfBank b;
  // Sized first, so that each recording can be stored at its enum index.
  b.sounds.resize(kSoundCount);
  b.sounds[kShotNear] = {"shot_near", wav(kit_SynthTone(KIT_SAMPLE_SHOT_HZ, 250, 24000, true))};
  b.sounds[kShotFar] = {"shot_far", wav(kit_SynthTone(KIT_SAMPLE_SHOT_FAR_HZ, 400, 20000, true))};
  b.sounds[kClick] = {"click", wav(kit_SynthTone(KIT_SAMPLE_CLICK_HZ, 60, 16000, true))};
  b.sounds[kImpact] = {"impact", wav(kit_SynthTone(KIT_SAMPLE_IMPACT_HZ, 60, 20000, true))};
  b.sounds[kFlyBy] = {"flyby", wav(kit_SynthTone(KIT_SAMPLE_FLYBY_HZ, 200, 16000, true))};
  b.sounds[kBlast] = {"blast", wav(kit_SynthTone(KIT_SAMPLE_BLAST_HZ, 800, 30000, true))};
  b.sounds[kStepA] = {"step_a", wav(kit_SynthTone(KIT_SAMPLE_STEP_HZ, 80, 18000, true))};
  b.sounds[kStepB] = {"step_b", wav(kit_SynthTone(180, 80, 18000, true))};
  b.sounds[kPickup] = {"pickup", wav(kit_SynthTone(KIT_SAMPLE_PICKUP_HZ, 150, 16000, true))};

  std::set<int32_t> fire, clicks;
  loadoutSounds(&fire, &clicks);
  // Shots: a near layer heard to 100 units and a far one to 600.
  for (int32_t id : fire)
    b.sets.push_back(set(id, 600, {layer(0x7, 100, {member(kShotNear)}), layer(0x7, 600, {member(kShotFar)})}));
  // All bolt, reload and empty sounds share one recording, so a test can tell a click from a shot
  // but not one click from another.
  for (int32_t id : clicks) b.sets.push_back(set(id, 60, {layer(0x7, 60, {member(kClick)})}));
  // Impacts: a random run over three pitches of one click.
  for (int32_t id : {54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 77, 78, 79})
    b.sets.push_back(set(id, 150, {layer(0x87, 150, {member(kImpact), member(kImpact, 0xE000), member(kImpact, 0x12000)})}));
  // Sound 65 alone uses the fly-by tone, with the shortest range in the bank.
  b.sets.push_back(set(65, 40, {layer(0x7, 40, {member(kFlyBy)})}));
  // Blasts: near and far layers.
  for (int32_t id : {50, 52, 53, 305, 306, 308, 309, 322})
    b.sets.push_back(set(id, 1500, {layer(0x7, 300, {member(kBlast)}), layer(0x7, 1500, {member(kBlast, 0xC000)})}));
  // Footsteps: the two feet in turn.
  for (int32_t id : {130, 131, 132, 133, 134, 135, 136, 137, 139, 140})
    b.sets.push_back(set(id, 60, {layer(0x17, 60, {member(kStepA), member(kStepB)})}));
  for (int32_t id : {356, 357, 358}) b.sets.push_back(set(id, 100, {layer(0x6, 0, {member(kPickup)})}));
  return b;
}

std::vector<KitLoopDef> kit_SampleLoops() {
  KitLoopDef loop;
  loop.name = "antloop1";
  // The wave is named without its extension; kit_SampleSoundEntries adds ".wav" to the same
  // constant for the archive entry, so the two stay matched.
  loop.wave = KIT_SAMPLE_LOOP_WAVE;
  loop.volume = 255;
  loop.maximum = 255;
  loop.range = 80;
  return {loop};
}

// One second at 441 Hz is 22050 samples holding 441 whole periods of 50, so the end meets the
// start without a click. A fade would make the level jump at each repeat.
std::vector<uint8_t> kit_SampleLoopWav() { return wav(kit_SynthTone(KIT_SAMPLE_LOOP_HZ, 1000, 20000, false)); }

KitItem kit_SampleLoopItem() {
  KitItem item;
  item.name = "antloop";
  item.id = KIT_SAMPLE_LOOP_MARKER_ID;
  item.type = "marker";
  return item;
}

// Uses the id defined by kit_SampleLoopItem, and shifts the whole units to 16.16.
KitBmsRecord kit_SampleLoopMarker() {
  KitBmsRecord r;
  r.itemId = KIT_SAMPLE_LOOP_MARKER_ID;
  r.x = KIT_SAMPLE_LOOP_X << 16;
  r.y = KIT_SAMPLE_LOOP_Y << 16;
  r.z = 20 << 16;
  return r;
}

// The bank is built before anything is added, so on failure entries is left as it was and the
// function returns false. On success three entries are appended after those already there.
bool kit_SampleSoundEntries(std::vector<KitPffEntry>* entries, std::string* error) {
  KitPffEntry bank;
  bank.name = KIT_SAMPLE_BANK;
  if (!kit_PwfBuild(kit_SampleBank(), &bank.data, error)) return false;
  entries->push_back(std::move(bank));
  KitPffEntry loops;
  loops.name = KIT_SAMPLE_LOOPS;
  // The definitions become lines, then one text, then data keyed with UTIL_DEF_KEY; a reader has
  // to use the same key.
  loops.data = kit_DefFileBuild(kit_DefFileText(kit_LoopDefLines(kit_SampleLoops())), true, UTIL_DEF_KEY);
  entries->push_back(std::move(loops));
  KitPffEntry loopWav;
  loopWav.name = std::string(KIT_SAMPLE_LOOP_WAVE) + ".wav";
  loopWav.data = kit_SampleLoopWav();
  entries->push_back(std::move(loopWav));
  return true;
}
