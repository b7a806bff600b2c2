// Demo writer: the same layout the game reads, with the record ids it names.
#include "tools/kit/demo.h"

#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "world/demo.h"

namespace {

// Appends one record as five little-endian words. The casts keep the bit pattern of negative
// values.
void putRecord(std::vector<uint8_t>& out, const KitDemoRecord& r) {
  uint8_t b[DEMO_RECORD_SIZE];
  wr_u32le(b, r.command);
  wr_u32le(b + 4, uint32_t(r.tick));
  wr_u32le(b + 8, uint32_t(r.p1));
  wr_u32le(b + 12, uint32_t(r.p2));
  wr_u32le(b + 16, uint32_t(r.p3));
  out.insert(out.end(), b, b + DEMO_RECORD_SIZE);
}

// Command ids of the sample demo.
constexpr uint32_t kQuit = 4, kAttack = 140, kForward = 143, kTurnLeftAbs = 157;

}  // namespace

// The record's own id marks it as a held change; the command that changed goes in p1, and p2 is 1
// for pressed or 0 for released.
void kit_DemoHeld(KitDemo* demo, int32_t tick, int32_t command, bool held) {
  demo->records.push_back({uint32_t(DEMO_ID_HELD), tick, command, held ? 1 : 0, 0});
}

std::vector<uint8_t> kit_DemoBuild(const KitDemo& d) {
  // Zero filling ends shorter texts with a zero byte and clears header bytes that get no value
  // below.
  std::vector<uint8_t> out(DEMO_HEADER_SIZE, 0);
  // Texts raw, up to their fields: damaged variants may fill a field whole.
  std::memcpy(out.data(), d.playerName.data(), d.playerName.size() < 16 ? d.playerName.size() : 16);
  wr_u32le(&out[16], uint32_t(d.faceNumber));
  wr_u32le(&out[20], uint32_t(d.faceBank));
  std::memcpy(&out[24], d.mission.data(), d.mission.size() < 36 ? d.mission.size() : 36);
  for (int i = 0; i < 5; i++) wr_u32le(&out[60 + 4 * i], uint32_t(d.loadout[i]));
  wr_u32le(&out[80], d.flags);
  wr_u32le(&out[84], uint32_t(d.mapIcon));
  // The settings record goes ahead of everything in d.records, at tick 0. The other records keep
  // the order they were added in and are not sorted by tick, so callers add them in playing order.
  if (d.settings) putRecord(out, {uint32_t(DEMO_ID_SETTINGS), 0, d.windMode, int32_t(d.gameOptions), d.playerValue});
  for (const KitDemoRecord& r : d.records) putRecord(out, r);
  return out;
}

KitDemo kit_SampleDemo() {
  KitDemo d;
  // Walk forward for two seconds (a held command runs every tick it is held).
  kit_DemoHeld(&d, 10, int32_t(kForward), true);
  // The end tick is exclusive: the command runs on ticks 10 to 133, and the release follows at
  // 134.
  for (int32_t t = 10; t < 134; t++) d.records.push_back({kForward, t, 0, 0, 0});
  kit_DemoHeld(&d, 134, int32_t(kForward), false);
  // Turn left a little, ten ticks in a row.
  for (int32_t t = 140; t < 150; t++) d.records.push_back({kTurnLeftAbs, t, 0x400000, 0, 0});
  // A short burst.
  kit_DemoHeld(&d, 160, int32_t(kAttack), true);
  for (int32_t t = 160; t < 170; t++) d.records.push_back({kAttack, t, 0, 0, 0});
  kit_DemoHeld(&d, 170, int32_t(kAttack), false);
  d.records.push_back({kQuit, 240, 0, 0, 0});
  return d;
}

const std::vector<std::string>& kit_DemoDamageKinds() {
  // Each name here needs a matching branch in kit_DemoDamaged.
  static const std::vector<std::string> kinds = {"short-header", "unterminated-name", "traversal",
                                                 "loadout-77",   "id-9999",           "short-record"};
  return kinds;
}

// Each kind changes one thing in the sample demo, either in its fields before building or in the
// finished bytes. An unknown kind leaves out untouched.
bool kit_DemoDamaged(const std::string& kind, std::vector<uint8_t>* out) {
  KitDemo d = kit_SampleDemo();
  if (kind == "short-header") {
    *out = kit_DemoBuild(d);
    out->resize(DEMO_HEADER_SIZE - 1);
  } else if (kind == "unterminated-name") {
    // Sixteen characters fill the name field completely, so the face number follows at offset 16
    // with no zero byte between.
    d.playerName = std::string(16, 'N');
    *out = kit_DemoBuild(d);
  } else if (kind == "traversal") {
    d.mission = "../x.bms";
    *out = kit_DemoBuild(d);
  } else if (kind == "loadout-77") {
    d.loadout[1] = 77;
    *out = kit_DemoBuild(d);
  } else if (kind == "id-9999") {
    // Goes before the other commands but still lands behind the settings record, which
    // kit_DemoBuild writes first. Tick 1 keeps the ticks rising, as the sample starts at 10.
    d.records.insert(d.records.begin(), {9999, 1, 0, 0, 0});
    *out = kit_DemoBuild(d);
  } else if (kind == "short-record") {
    *out = kit_DemoBuild(d);
    out->resize(out->size() - 7);
  } else {
    return false;
  }
  return true;
}

int kit_CmdDemo(int argc, char** argv) {
  // argv[0] is the output file, not the program name. The result is 2 for bad arguments and 1 for
  // a failed write.
  if (argc < 1) return 2;
  std::vector<uint8_t> data;
  if (argc >= 2) {
    // The kind is checked before the file is opened, so a mistyped one does not empty an existing
    // file.
    if (!kit_DemoDamaged(argv[1], &data)) {
      std::fprintf(stderr, "br2kit demo: unknown kind %s\n", argv[1]);
      return 2;
    }
  } else {
    data = kit_DemoBuild(kit_SampleDemo());
  }
  std::FILE* f = std::fopen(argv[0], "wb");
  if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size()) {
    if (f) std::fclose(f);
    std::fprintf(stderr, "br2kit demo: cannot write %s\n", argv[0]);
    return 1;
  }
  // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed write.
  return std::fclose(f) == 0 ? 0 : 1;
}
