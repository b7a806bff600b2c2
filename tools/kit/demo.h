// Demo files for tests, fuzz seeds and the sample set: a header, the
// settings record, the held records and the command records, and damaged
// variants of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct KitDemoRecord {
  uint32_t command;  // id, bit 31 for reverse
  int32_t tick, p1, p2, p3;
};

struct KitDemo {
  std::string playerName = "Sample";
  int32_t faceNumber = 0, faceBank = 0;
  std::string mission = "sample.bms";
  int32_t loadout[5] = {0, 0, 0, 0, 0};
  uint32_t flags = 0;
  int32_t mapIcon = 1;
  bool settings = true;  // a settings record first
  int32_t windMode = 0;
  uint32_t gameOptions = 0;
  int32_t playerValue = 0;
  std::vector<KitDemoRecord> records;  // in file order, held records among them
};

// Adds a record that the held set changed (command held or released).
void kit_DemoHeld(KitDemo* demo, int32_t tick, int32_t command, bool held);
std::vector<uint8_t> kit_DemoBuild(const KitDemo& demo);

// The damaged variants: "short-header", "unterminated-name", "traversal"
// (mission "../x.bms"), "loadout-77", "id-9999" (a record of id 9999, which
// plays as skipped), "short-record" (the last record cut short).
const std::vector<std::string>& kit_DemoDamageKinds();
// False for an unknown kind.
bool kit_DemoDamaged(const std::string& kind, std::vector<uint8_t>* out);

// The sample demo "sample.brr": the sample mission walked, turned, fired,
// then "quit".
KitDemo kit_SampleDemo();
constexpr const char* KIT_SAMPLE_DEMO = "sample.brr";

// br2kit demo FILE [KIND]: the sample demo, or one of the damaged variants.
int kit_CmdDemo(int argc, char** argv);
