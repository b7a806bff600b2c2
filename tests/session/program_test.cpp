// The session inside the real program: the sample quick mission played
// headless to a win and back to the menus with the error log on ("/l"). The
// local server and client run over the loop-back the whole way, and neither
// leaves a line in "errorlog.txt".
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/util.h"
#include "tests/common/test_dir.h"

namespace {

// What the client and the server write to the error log (peer faults, slot
// and soldier mix-ups, missing spawn points).
const char* const kSessionLines[] = {
    "Tried to erase a DCB", "NULL dcb",         "server_ParseIncomingMessage", "Player Added",
    "Player Removed",       "Addplayer",        "PlayerAddedCB",               "PlayerRemovedCB",
    "No spawn point",       "UpdatePOrganic",
};

TEST(SessionProgram, TheQuickMissionLeavesNoSessionLineInTheErrorLog) {
  TestDir tmp{"br2_session_program_"};
  ASSERT_TRUE(tmp.ok());
  const std::string kit = std::string(BR2_BINARY_DIR "/br2kit sample ") + tmp.str() + " >/dev/null";
  ASSERT_EQ(0, std::system(kit.c_str()));
  const std::string cmd = "cd " + tmp.str() +
                          " && BR2_PLATFORM=headless BR2_HASH_LOG=hash.txt BR2_INPUT_SCRIPT=" BR2_SOURCE_DIR
                          "/tests/shell/scripts/mission_win.txt " BR2_BINARY_DIR "/br2 /l 2>stderr.txt";
  EXPECT_EQ(0, std::system(cmd.c_str()));

  // The mission ran its ticks through the local server and client.
  std::ifstream hash(tmp.path() / "hash.txt");
  int ticks = 0;
  for (std::string line; std::getline(hash, line);) ++ticks;
  EXPECT_GT(ticks, 60 * 15);

  std::ifstream in(tmp.path() / UTIL_ERRORLOG_NAME, std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* line : kSessionLines) EXPECT_EQ(std::string::npos, log.find(line)) << line << "\n" << log;
  tmp.remove();
}

}  // namespace
