// A mission played through the menus and recorded with "/r", then played
// back with "/p" by the real program on another frame pacing (three 16-ms
// ticks for each frame drawn, where the recording drew one a tick) and at
// another resolution: every tick's world hash and session digest must come
// out the same, a recording made during the playback must equal the file
// played, and one changed record must part the hashes from its tick on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/test_dir.h"
#include "tests/shell/program_run.h"
#include "world/cmd.h"
#include "world/demo.h"

namespace fs = std::filesystem;

namespace {

using progrun::Frame;
using progrun::readPpm;

// Slow frames on the virtual clock: the screen machine runs three ticks for
// each one drawn.
constexpr const char* kThreeTicksAFrame = "BR2_FRAME_MS=48";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

int tickOf(const std::string& hashLine) { return std::atoi(hashLine.c_str()); }

// The index of the first line where two logs differ, or -1 when they are
// the same line for line.
long firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return long(i);
  return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()));
}

class ReplayPath : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    ASSERT_TRUE(progrun::writeSample(tmp_.path()));
    fs::create_directory(tmp_.path() / "rec");
    fs::create_directory(tmp_.path() / "play");
  }
  void TearDown() override { tmp_.remove(); }

  // Records a script of tests/shell/scripts/ with "/r", one tick a frame at
  // 640x480: its hash log and "brrec000.brr".
  void record(const std::string& script) {
    ASSERT_EQ(progrun::runProgram(tmp_.path(),
                                  std::string(capture_ ? "BR2_CAPTURE_DIR=rec BR2_CAPTURE_EVERY=30 " : "") +
                                      "BR2_HASH_LOG=rec.txt BR2_INPUT_SCRIPT=" + progrun::scriptPath(script),
                                  "/r"),
              0);
    recorded_ = lines(test_ReadFile(tmp_.path() / "rec.txt"));
    demo_ = test_ReadBytes(tmp_.path() / "brrec000.brr");
  }
  // The menus into the quick mission, then the script's actions to the
  // typed "quit" at about tick 800.
  void recordActions() {
    record("replay_record.txt");
    ASSERT_GT(recorded_.size(), 700u);
    ASSERT_GT(demo_.size(), size_t(DEMO_HEADER_SIZE + 100 * DEMO_RECORD_SIZE));
  }

  // Plays a demo of the folder, with live input from a script. The mission
  // named here is not the recorded one: the header names it.
  int play(const std::string& demo, const std::string& hashLog, const std::string& script,
           const std::string& moreArgs = "") {
    return progrun::runProgram(tmp_.path(),
                               std::string(kThreeTicksAFrame) + " BR2_MISSION=sample.bms " +
                                   (capture_ ? "BR2_CAPTURE_DIR=play BR2_CAPTURE_EVERY=10 " : "") +
                                   "BR2_HASH_LOG=" + hashLog + " BR2_INPUT_SCRIPT=" + progrun::scriptPath(script),
                               "/p " + demo + moreArgs);
  }

  // The display mode the next mission starts in, as "br2.cfg" keeps it.
  void setGameResolution(int resolution) {
    std::istringstream in(test_ReadFile(tmp_.path() / "br2.cfg"));
    std::string out;
    bool found = false;
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("game_res", 0) == 0 && l.find('=') != std::string::npos) {
        l = l.substr(0, l.find('=') + 1) + " " + std::to_string(resolution);
        found = true;
      }
      out += l + "\n";
    }
    ASSERT_TRUE(found);
    ASSERT_TRUE(test_WriteFile(tmp_.path() / "br2.cfg", out));
  }

  // The highest presenting index among a folder's captured frames.
  int lastFrame(const char* dir) const {
    int last = -1;
    for (const fs::path& p : progrun::capturedFrames(tmp_.path() / dir)) last = std::max(last, progrun::frameNumber(p));
    return last;
  }

  // The sizes the captured frames of a folder were drawn at, "WxH", in order, each run once.
  std::vector<std::string> frameSizes(const char* dir) const {
    std::vector<std::string> sizes;
    for (const fs::path& p : progrun::capturedFrames(tmp_.path() / dir)) {
      const Frame f = readPpm(p);
      const std::string s = std::to_string(f.w) + "x" + std::to_string(f.h);
      if (sizes.empty() || sizes.back() != s) sizes.push_back(s);
    }
    return sizes;
  }

  TestDir tmp_{"br2_replay_path_"};
  bool capture_ = true;                // frames into rec/ and play/
  std::vector<std::string> recorded_;  // the recording's hash log
  std::vector<uint8_t> demo_;          // "brrec000.brr"
};

TEST_F(ReplayPath, PlaysBackTickForTickAtAnotherPacingAndResolutionAndRecordsTheSameFile) {
  ASSERT_NO_FATAL_FAILURE(recordActions());
  // Read from outside: the operative named in the menus, the quick mission
  // and its gear in the header; ticks that never go back; the last commands
  // at the tick the hash log ends on, the typed "quit" (id 4) among them.
  const std::string oracle = "cd '" + tmp_.str() +
                             "' && /usr/bin/python3 -c \"import struct,sys\n"
                             "d=open('brrec000.brr','rb').read()\n"
                             "h=struct.unpack('<16sii36s5iIi',d[:88])\n"
                             "assert h[0].split(b'\\0')[0]==b'Ada' and h[3].split(b'\\0')[0]==b'K06M01.BMS',h\n"
                             "assert all(0<=v<39 for v in h[4:9]) and (len(d)-88)%20==0,h\n"
                             "r=[struct.unpack('<5i',d[i:i+20]) for i in range(88,len(d),20)]\n"
                             "assert r[0][:2]==(500,0) and all(a[1]<=b[1] for a,b in zip(r,r[1:])),r[:3]\n"
                             "c=[x for x in r if x[0]!=501]\n"
                             "t=int(sys.argv[1])\n"
                             "assert c[-1][1]==t and (4,t) in [x[:2] for x in c],c[-3:]\n\" " +
                             std::to_string(tickOf(recorded_.back()));
  EXPECT_EQ(std::system(oracle.c_str()), 0);
  setGameResolution(6);  // 1024x768
  const std::string cfg = test_ReadFile(tmp_.path() / "br2.cfg");
  const std::string profiles = test_ReadFile(tmp_.path() / "br2plyrs.sav");
  // Recording again while playing; the live keys would move and fire.
  ASSERT_EQ(play("brrec000", "play.txt", "replay_refused.txt", " /r"), 0);

  const std::vector<std::string> played = lines(test_ReadFile(tmp_.path() / "play.txt"));
  const long diff = firstDifference(recorded_, played);
  EXPECT_EQ(diff, -1) << "first difference: "
                      << (diff >= 0 && size_t(diff) < played.size() ? played[size_t(diff)] : "");
  EXPECT_EQ(test_ReadFile(tmp_.path() / "play.txt"), test_ReadFile(tmp_.path() / "rec.txt"));
  EXPECT_TRUE(test_ReadBytes(tmp_.path() / "brrec001.brr") == demo_);

  // The recording drew a frame for every tick (and the menus'); the
  // playback one for about three, all at the other size.
  const int ticks = int(recorded_.size());
  EXPECT_GE(lastFrame("rec") + 30, ticks);
  EXPECT_GT(lastFrame("play"), ticks / 4);
  EXPECT_LT(lastFrame("play"), ticks / 2);
  EXPECT_EQ(frameSizes("play").back(), "1024x768");

  // The played mission left the settings and the operative as they were.
  EXPECT_EQ(test_ReadFile(tmp_.path() / "br2.cfg"), cfg);
  EXPECT_EQ(test_ReadFile(tmp_.path() / "br2plyrs.sav"), profiles);
}

TEST_F(ReplayPath, OneChangedRecordPartsTheHashesFromItsTick) {
  ASSERT_NO_FATAL_FAILURE(recordActions());
  // The first turn to the right with the mouse becomes a turn to the left:
  // the soldier faces elsewhere from then on.
  size_t at = 0;
  for (size_t i = DEMO_HEADER_SIZE; !at && i + DEMO_RECORD_SIZE <= demo_.size(); i += DEMO_RECORD_SIZE)
    if (demo_DecodeRecord(&demo_[i]).command == uint32_t(CMD_TURN_RIGHT_ABS)) at = i;
  ASSERT_NE(at, 0u);
  std::vector<uint8_t> changed = demo_;
  DemoRecord r = demo_DecodeRecord(&changed[at]);
  r.command = uint32_t(CMD_TURN_LEFT_ABS);
  demo_EncodeRecord(r, &changed[at]);
  ASSERT_TRUE(test_WriteFile(tmp_.path() / "changed.brr", changed));

  // Played at the recording's own size, with V stepping the mode twice on the way.
  ASSERT_EQ(play("changed", "changed.txt", "replay_resolution.txt"), 0);
  const std::vector<std::string> played = lines(test_ReadFile(tmp_.path() / "changed.txt"));
  const long diff = firstDifference(recorded_, played);
  ASSERT_GE(diff, 0);
  ASSERT_LT(size_t(diff), played.size());
  EXPECT_EQ(tickOf(played[size_t(diff)]), r.tick);
  EXPECT_EQ(tickOf(recorded_[size_t(diff)]), r.tick);
  // The soldier keeps the other heading: no later tick hashes as recorded.
  for (size_t i = size_t(diff); i < played.size() && i < recorded_.size(); ++i)
    EXPECT_NE(played[i], recorded_[i]) << "tick " << tickOf(played[i]);
  EXPECT_EQ(frameSizes("play"), (std::vector<std::string>{"640x480", "800x600", "1024x768"}));
}

// The whole-path walk to the win, recorded and played: the end box's Return
// is no command, so the playback leaves the mission when its own live Return
// comes; up to there it hashes as recorded, every tick.
TEST_F(ReplayPath, TheWalkToTheWinPlaysBackEveryRecordedTick) {
  capture_ = false;
  ASSERT_NO_FATAL_FAILURE(record("mission_win.txt"));
  ASSERT_GT(recorded_.size(), 60u * 15);
  setGameResolution(6);
  ASSERT_EQ(play("brrec000", "play.txt", "replay_end_box.txt"), 0);
  const std::vector<std::string> played = lines(test_ReadFile(tmp_.path() / "play.txt"));
  ASSERT_GE(played.size(), recorded_.size());
  const std::vector<std::string> head(played.begin(), played.begin() + long(recorded_.size()));
  const long diff = firstDifference(recorded_, head);
  EXPECT_EQ(diff, -1) << "first difference: " << (diff >= 0 ? head[size_t(diff)] : "");
}

}  // namespace
