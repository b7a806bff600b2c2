// The sample data set's sounds: the bank "br2.pwf" made by the kit's own
// integer synthesiser, "loop.def" and the loop's WAV. Every recording is a
// tone of a stated dominant frequency under an envelope, so tests can find
// each one in the game's output by its frequency.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/bms.h"
#include "tools/kit/items.h"
#include "tools/kit/loopdef.h"
#include "tools/kit/pff.h"
#include "tools/kit/pwf.h"

constexpr const char* KIT_SAMPLE_BANK = "br2.pwf";
constexpr const char* KIT_SAMPLE_LOOPS = "loop.def";
constexpr const char* KIT_SAMPLE_LOOP_WAVE = "antloop";  // "antloop.wav"
// The marker item whose loop the Game Loop attaches (ambient id 605).
constexpr int32_t KIT_SAMPLE_LOOP_MARKER_ID = 6045;

// Dominant frequencies of the recordings (Hz).
constexpr int KIT_SAMPLE_SHOT_HZ = 220;      // shots, near layer
constexpr int KIT_SAMPLE_SHOT_FAR_HZ = 110;  // shots, far layer
constexpr int KIT_SAMPLE_CLICK_HZ = 2000;    // bolt, reload, empty
constexpr int KIT_SAMPLE_IMPACT_HZ = 1000;   // impacts (three pitches of it)
constexpr int KIT_SAMPLE_FLYBY_HZ = 800;
constexpr int KIT_SAMPLE_BLAST_HZ = 60;
constexpr int KIT_SAMPLE_STEP_HZ = 150;      // footsteps (and 180 Hz for the other foot)
constexpr int KIT_SAMPLE_PICKUP_HZ = 880;
constexpr int KIT_SAMPLE_LOOP_HZ = 441;      // the loop: exactly 441 periods a second

// A tone of freq Hz for ms milliseconds at 22050 Hz, 16-bit, peak amp, under
// a linear fade from full to nothing (fade false: constant level). Integer
// arithmetic only; a length of whole seconds with a whole frequency loops
// seamlessly.
std::vector<int16_t> kit_SynthTone(int freq, int ms, int amp, bool fade);

// The sound ids the sample bank gives sets to, with their set names.
struct KitSampleSoundSet {
  int32_t id;
  std::string name;
};
std::vector<KitSampleSoundSet> kit_SampleSoundSets();
// The bank, the loop definitions and the loop's WAV.
KitPwfBank kit_SampleBank();
std::vector<KitLoopDef> kit_SampleLoops();
std::vector<uint8_t> kit_SampleLoopWav();
// The loop's marker: its item (a marker type) and its record in the
// mission, beside the soldier's path, in whole units.
constexpr int32_t KIT_SAMPLE_LOOP_X = 120;
constexpr int32_t KIT_SAMPLE_LOOP_Y = 108;
KitItem kit_SampleLoopItem();
KitBmsRecord kit_SampleLoopMarker();
// The archive entries: "br2.pwf", "loop.def" (keyed) and "antloop.wav".
bool kit_SampleSoundEntries(std::vector<KitPffEntry>* entries, std::string* error);
