// Demos through the program itself: recording with "/r", playing with "/p".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/common/test_dir.h"
#include "tools/kit/demo.h"
#include "tools/kit/sample.h"

namespace fs = std::filesystem;

namespace {

// Runs the built program through the shell in a fresh directory of sample data and compares the
// hash logs that the runs leave behind. A replay is right when its log equals that of the recorded
// run, and a refused demo when its log equals that of a plain live run. Runs within one test share
// the directory, so recordings and settings from an earlier run are there for the next, and their
// order matters. A file that cannot be opened reads as an empty string, so a log should be checked
// for content before two are compared.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct DemoProgram : ::testing::Test {
  TestDir tmp{"br2_demoprog_"};
  void SetUp() override {
    ASSERT_TRUE(tmp.ok());
    std::string error;
    ASSERT_TRUE(kit_WriteSample(tmp.str(), &error)) << error;
    // The shell call waits for the program to end, so each input script here finishes with a close
    // event.
    std::ofstream(tmp.path() / "close.txt") << "1000 close\n";
  }
  void TearDown() override { tmp.remove(); }
  // Runs the mission headless until the window closes; the exit code.
  int run(const std::string& args, const std::string& hashLog, const std::string& errFile = "/dev/null",
          const std::string& script = "close.txt") {
    // The arguments go in unquoted, so "/p brrec000" reaches the program as two words.
    const std::string cmd = "cd " + tmp.str() + " && BR2_PLATFORM=headless BR2_MISSION=sample.bms BR2_HASH_LOG=" +
                            hashLog + " BR2_INPUT_SCRIPT=" + script + " " BR2_BINARY_DIR "/br2 " + args + " 2>" + errFile;
    // This is the wait status, not the bare exit code: on Linux an exit with 3 comes back as 768.
    // Compare it only with 0, which also covers a failed cd.
    return std::system(cmd.c_str());
  }
};

TEST_F(DemoProgram, RecordTwiceThenReplayTheFirst) {
  ASSERT_EQ(run("/r", "h0.txt"), 0);
  // The second recording takes the next number and leaves the first in place.
  ASSERT_EQ(run("/r", "h1.txt"), 0);
  ASSERT_TRUE(fs::exists(tmp.path() / "brrec000.brr"));
  ASSERT_TRUE(fs::exists(tmp.path() / "brrec001.brr"));
  // The header is 16 + 4 + 4 + 36 + 20 + 4 + 4 = 88 bytes, with the mission name in the 36-byte
  // field, and records of five 32-bit integers, 20 bytes each, follow. A failed assert makes
  // Python exit nonzero, which the next check sees.
  const std::string check = "cd " + tmp.str() +
                            " && /usr/bin/python3 -c \"import struct,sys\n"
                            "for n in sys.argv[1:]:\n"
                            "  d=open(n,'rb').read()\n"
                            "  h=struct.unpack('<16sii36s5iIi',d[:88])\n"
                            "  assert h[3].split(b'\\0')[0]==b'sample.bms',h\n"
                            "  assert (len(d)-88)%20==0\n"
                            "  r=struct.unpack('<5i',d[88:108])\n"
                            "  assert r[0]==500 and r[1]==0,r\n\" brrec000.brr brrec001.brr";
  EXPECT_EQ(std::system(check.c_str()), 0);
  // Read after both recordings and before the replay, so that only the replay could change it.
  const std::string cfg = slurp(tmp.path() / "br2.cfg");
  ASSERT_EQ(run("/p brrec000", "hp.txt"), 0);
  EXPECT_FALSE(slurp(tmp.path() / "h0.txt").empty());
  EXPECT_EQ(slurp(tmp.path() / "hp.txt"), slurp(tmp.path() / "h0.txt"));
  EXPECT_EQ(slurp(tmp.path() / "br2.cfg"), cfg);  // the played mission left the settings alone
  // Playing a demo must not record one; 002 would have been the next number.
  EXPECT_FALSE(fs::exists(tmp.path() / "brrec002.brr"));
}

// A played run: walking, sliding, mouse turns, a weapon, held automatic fire,
// a reload, cycling back with Shift+Backspace, the scope and a crouch. Its
// replay, whose own keys would walk the other way, hashes the same every tick.
TEST_F(DemoProgram, AScriptedRunReplaysTickForTick) {
  std::ofstream(tmp.path() / "play.txt")
      << "300 key down UP\n500 mouse move 360 240\n600 key down RIGHT\n700 key up RIGHT\n800 key up UP\n"
         "820 key down 2\n840 key up 2\n860 key down CONTROL\n1200 key up CONTROL\n1220 key down M\n1240 key up M\n"
         "1300 key down SHIFT\n1320 key down BACK\n1340 key up BACK\n1360 key up SHIFT\n"
         "1380 mouse move 300 260\n1400 key down S\n1420 key up S\n1440 key down END\n1460 key up END\n"
         "1480 key down CONTROL\n1600 key up CONTROL\n2000 close\n";
  // Opposite keys are pressed while the demo plays, so live input leaking into the replay would
  // change the hashes. Both scripts close at 2000 because the logs are compared whole, length
  // included.
  std::ofstream(tmp.path() / "replay.txt")
      << "300 key down DOWN\n400 mouse move 100 100\n500 key down CONTROL\n900 key up CONTROL\n1000 key up DOWN\n"
         "2000 close\n";
  ASSERT_EQ(run("/r", "hr.txt", "/dev/null", "play.txt"), 0);
  // This run closes at 1000, so its full log could differ by length alone; that is why only the
  // first 2000 characters are compared below.
  ASSERT_EQ(run("", "hl.txt", "/dev/null", "close.txt"), 0);
  ASSERT_EQ(run("/p brrec000", "hp.txt", "/dev/null", "replay.txt"), 0);
  const std::string recorded = slurp(tmp.path() / "hr.txt");
  ASSERT_FALSE(recorded.empty());
  EXPECT_EQ(slurp(tmp.path() / "hp.txt"), recorded);
  // The keys did something: a run without them hashes otherwise.
  EXPECT_NE(slurp(tmp.path() / "hl.txt").substr(0, 2000), recorded.substr(0, 2000));
}

TEST_F(DemoProgram, DamagedDemosSayWhyAndTheMissionRunsLive) {
  ASSERT_EQ(run("", "live.txt"), 0);
  const std::string live = slurp(tmp.path() / "live.txt");
  // The kind selects the damage done to the demo, and the field is the reason expected on the
  // error output.
  struct Case {
    const char* kind;
    const char* field;
  };
  const Case cases[] = {{"short-header", "bad size"},
                        {"unterminated-name", "bad player name"},
                        {"traversal", "bad mission"},
                        {"loadout-77", "bad loadout"}};
  for (const Case& c : cases) {
    std::vector<uint8_t> v;
    ASSERT_TRUE(kit_DemoDamaged(c.kind, &v));
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the program reads it. Each case overwrites the last.
    std::ofstream(tmp.path() / "bad.brr", std::ios::binary).write(reinterpret_cast<const char*>(v.data()),
                                                                 std::streamsize(v.size()));
    // A refused demo is no failure of the program: it still exits with 0 and runs the mission
    // under the same close script as the live run.
    ASSERT_EQ(run("/p bad", "bad.txt", "err.txt"), 0) << c.kind;
    const std::string err = slurp(tmp.path() / "err.txt");
    EXPECT_NE(err.find("bad.brr\" not played: " + std::string(c.field)), std::string::npos) << c.kind << err;
    EXPECT_EQ(slurp(tmp.path() / "bad.txt"), live) << c.kind;
  }
}

TEST_F(DemoProgram, TheSampleDemoPlays) {
  ASSERT_EQ(run("/p sample", "hs.txt", "err.txt"), 0);
  // A refused demo also exits with 0 and writes a hash log, so only the missing message shows that
  // this one was accepted.
  EXPECT_EQ(slurp(tmp.path() / "err.txt").find("not played"), std::string::npos);
  EXPECT_FALSE(slurp(tmp.path() / "hs.txt").empty());
}

}  // namespace
