// The command executor fed through a demo playback on the loaded sample
// mission: the input is a typed line (its length in the first byte) and then
// 20-byte command records, written after a valid header into a demo file
// that the mission's restart opens. A few hundred world ticks then run the
// records through the command pipeline into cmd_Execute, with a frame drawn
// now and then. The program starts once, headless, in a temporary folder of
// the kit's sample data, and works there only while an input runs, so the
// fuzzer's own paths keep their meaning.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/util.h"
#include "platform/plat.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "tools/kit/sample.h"
#include "world/cmd.h"
#include "world/demo.h"
#include "world/game.h"

namespace {

constexpr const char* kDemo = "fuzz.brr";
constexpr int kTicks = 300;
constexpr int kDrawEvery = 100;
constexpr size_t kMaxRecords = 4096;

std::filesystem::path g_dir, g_home;
Settings g_startSettings;
GameSession g_startSession;

bool startOnce() {
  static int state = 0;  // 0 not yet, 1 running, -1 failed
  if (state) return state > 0;
  state = -1;
  char dir[] = "/tmp/br2_fuzz_cmdexec_XXXXXX";
  if (!mkdtemp(dir)) return false;
  g_dir = dir;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
  std::string error;
  if (!kit_WriteSample(dir, &error)) return false;
  std::filesystem::current_path(g_dir);
  setenv("BR2_PLATFORM", "headless", 1);
  unsetenv("BR2_INPUT_SCRIPT");
  unsetenv("BR2_CAPTURE_DIR");
  if (plat_Init() != PLAT_HEADLESS) return false;
  // The start-up of the program's own entry, without its fault handler:
  // a fault here is the fuzzer's to report.
  sys_SetCommandLine("br2");
  sys_ZeroConfig();
  sys_config.mainHeapSize = 0xF00000;
  sys_config.tempHeapSize = 0x100000;
  sys_config.sysHeapSize = 0x100000;
  if (!sys_CreateWindow()) return false;
  sys_InitState();
  app_Init();
  if (!game_PrepareSinglePlayer("sample.bms")) return false;
  g_startSettings = g_settings;
  g_startSession = g_session;
  game_Enter();
  if (app_gameEnded) return false;
  state = 1;
  return true;
}

// The demo: a valid header for the sample mission, then the records, with
// the screenshot command left out (it writes files, which is not what this
// target checks).
bool writeDemo(const uint8_t* data, size_t size) {
  DemoHeader h{};
  std::snprintf(h.playerName, sizeof h.playerName, "%s", "Fuzz");
  h.faceNumber = 1;
  std::snprintf(h.mission, sizeof h.mission, "%s", "sample.bms");
  const int32_t gear[5] = {5, 10, 21, 1, 26};
  for (int i = 0; i < 5; i++) h.loadout[i] = gear[i];
  h.mapIcon = 1;
  std::vector<uint8_t> file(DEMO_HEADER_SIZE);
  demo_EncodeHeader(h, file.data());
  size_t n = size / DEMO_RECORD_SIZE;
  if (n > kMaxRecords) n = kMaxRecords;
  // A short last record stays: the reader ends the playback on it.
  const size_t keep = n * DEMO_RECORD_SIZE + (n < kMaxRecords ? size % DEMO_RECORD_SIZE : 0);
  file.insert(file.end(), data, data + keep);
  for (size_t at = DEMO_HEADER_SIZE; at + DEMO_RECORD_SIZE <= file.size(); at += DEMO_RECORD_SIZE)
    if ((rd_u32le(&file[at]) & ~DEMO_REVERSE) == uint32_t(CMD_PRINTSCREEN)) wr_u32le(&file[at], 0);
  std::FILE* f = std::fopen(kDemo, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && ok;
}

struct InSample {
  InSample() {
    g_home = std::filesystem::current_path();
    if (!g_dir.empty()) std::filesystem::current_path(g_dir);
  }
  ~InSample() { std::filesystem::current_path(g_home); }
};

}  // namespace

// The start-up (the sample data written, the mission loaded and entered)
// takes seconds under the fuzzer's instrumentation: done before the first
// input, it is not counted against an input's time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const InSample here;
  startOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InSample here;
  if (!startOnce()) __builtin_trap();
  // The typed line: up to 99 characters after its length.
  size_t lineLength = size ? data[0] % 100u : 0;
  if (lineLength + 1 > size) lineLength = size ? size - 1 : 0;
  const std::string line(reinterpret_cast<const char*>(data) + (size ? 1 : 0), lineLength);
  const size_t skip = size ? 1 + lineLength : 0;
  if (!writeDemo(data + skip, size - skip)) return 0;

  // The last run's playback ends; the mission restarts in place with this
  // demo, from the values the program started with.
  demo_ClosePlayback();
  state_SetNext(nullptr);
  g_settings = g_startSettings;
  g_session = g_startSession;
  std::snprintf(app_switches.demoName, sizeof app_switches.demoName, "%s", kDemo);
  app_switches.demoPlayback = 1;
  g_game.endCode = GAME_END_RESTART;
  if (game_Tick() != 0 || !demo_Playing()) __builtin_trap();

  // A typed screenshot writes files too: that line is left out.
  const TokenList words = util_Tokenise(line.c_str());
  const bool typed = words.count > 0 && cmd_FindByName(words.tokens[0]) != CMD_PRINTSCREEN;
  for (int t = 0; t < kTicks; t++) {
    if (t == 1 && typed) cmd_RunLine(line.c_str());
    if (game_Tick() != 0) break;  // the records left the mission
    if (t % kDrawEvery == kDrawEvery - 1) game_Draw();
  }
  return 0;
}
