// Demo files: header and records, recording by exclusive create, playback.
#include "world/demo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/session.h"
#include "shell/app.h"
#include "world/game.h"

namespace {

// Gives each test its own temporary working directory and a known session, so fixed names such as
// brrec000.brr cannot meet files of another test. header() and add() build a demo image in memory,
// and write() and read() move it to and from the disk by relative name. The tests therefore depend
// on the chdir in SetUp, and TearDown closes both demo files before it leaves and removes the
// directory.
struct DemoFixture : ::testing::Test {
  std::string dir, old;
  void SetUp() override {
    char cwd[1024];
    old = getcwd(cwd, sizeof cwd) ? cwd : ".";
    // mkdtemp writes the final name over the six X, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/br2demoXXXXXX";
    dir = mkdtemp(tmpl);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    session_Reset();
    // These values differ from those in header() (Kestrel against Wren, body 3 against 5, loadout
    // 10 to 14 against 1 to 5), so a test can tell whose data the session holds.
    std::strcpy(g_session.playerName, "Kestrel");
    std::strcpy(g_session.missionFile, "sample.bms");
    g_session.bodyType = 3;
    g_session.secondBody = 1;
    for (int i = 0; i < 5; i++) g_session.loadout[i] = 10 + i;
    g_session.gpsIcon = 2;
    g_session.spWindMode = 1;
    // A recording takes its header flags from missionFlags, and p2 of its settings record from
    // savedGameFlags.
    g_game.missionFlags = 0x55;
    g_game.savedGameFlags = 0x1234;
  }
  void TearDown() override {
    // Both closes also run after tests that opened nothing, so each must accept being called with
    // no file open.
    demo_CloseRecording();
    demo_ClosePlayback();
    EXPECT_EQ(chdir(old.c_str()), 0);
    std::system(("rm -rf " + dir).c_str());
  }
  // A missing file reads as an empty vector, the same as a file of no bytes.
  static std::vector<uint8_t> read(const char* name) {
    std::vector<uint8_t> v;
    if (std::FILE* f = std::fopen(name, "rb")) {
      // An int keeps the byte 0xFF apart from EOF; with a signed char the first 0xFF would end the
      // loop.
      int c;
      while ((c = std::fgetc(f)) != EOF) v.push_back(uint8_t(c));
      std::fclose(f);
    }
    return v;
  }
  // An existing file is replaced, and an empty vector still creates the file, which is enough to
  // occupy a recording number.
  static void write(const char* name, const std::vector<uint8_t>& v) {
    std::FILE* f = std::fopen(name, "wb");
    std::fwrite(v.data(), 1, v.size(), f);
    std::fclose(f);
  }
  // A header that decodes without complaint. The damage tests overwrite a few bytes of it, and the
  // playback tests append records to it.
  static std::vector<uint8_t> header() {
    DemoHeader h{};
    std::strcpy(h.playerName, "Wren");
    h.faceNumber = 5;
    h.faceBank = 0;
    std::strcpy(h.mission, "sample.bms");
    for (int i = 0; i < 5; i++) h.loadout[i] = i + 1;
    h.flags = 0x77;
    h.mapIcon = 1;
    std::vector<uint8_t> v(DEMO_HEADER_SIZE);
    demo_EncodeHeader(h, v.data());
    return v;
  }
  // Records end up in the file in the order of the calls, so callers add them by rising tick.
  static void add(std::vector<uint8_t>& v, uint32_t command, int32_t tick, int32_t p1 = 0, int32_t p2 = 0,
                  int32_t p3 = 0) {
    uint8_t r[DEMO_RECORD_SIZE];
    demo_EncodeRecord(DemoRecord{command, tick, p1, p2, p3}, r);
    v.insert(v.end(), r, r + DEMO_RECORD_SIZE);
  }
};

TEST_F(DemoFixture, HeaderFieldsAtTheirOffsets) {
  const auto v = header();
  EXPECT_STREQ(reinterpret_cast<const char*>(v.data()), "Wren");
  EXPECT_EQ(rd_s32le(&v[16]), 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(&v[24]), "sample.bms");
  EXPECT_EQ(rd_s32le(&v[60]), 1);
  // The loadout is five 4-byte words from offset 60, so its last entry is at 60 + 4 * 4 = 76 and
  // the flags follow at 80.
  EXPECT_EQ(rd_s32le(&v[76]), 5);
  EXPECT_EQ(rd_u32le(&v[80]), 0x77u);
  EXPECT_EQ(rd_s32le(&v[84]), 1);
}

TEST_F(DemoFixture, DamagedHeadersNameTheField) {
  // The bytes are laid over a good header at the offset, and size is the length the decoder is
  // told. A null field means that the header must be accepted.
  struct Case {
    const char* what;
    size_t size;
    int offset;
    std::vector<uint8_t> bytes;
    const char* field;
  };
  // Sixteen letters fill offsets 0 to 15, and the face number begins at 16, so the name has no
  // terminator within its own field.
  const std::vector<uint8_t> x16(16, 'x');
  // The 32 letters take offsets 24 to 55 and the zero lands on 56. That is still before the
  // loadout at 60, yet the name is refused for its length.
  std::vector<uint8_t> longMission(32, 'm');
  longMission.push_back(0);
  // Offsets 64 and 72 are the second and fourth loadout words, and four 0xff bytes read as -1. The
  // short header has intact bytes; only its stated size, 87, is wrong.
  const Case cases[] = {
      {"good", 88, 0, {}, nullptr},
      {"short header", 87, 0, {}, "size"},
      {"unterminated name", 88, 0, x16, "player name"},
      {"control in name", 88, 0, {'a', 7, 0}, "player name"},
      {"traversal", 88, 24, {'.', '.', '/', 'x', '.', 'b', 'm', 's', 0}, "mission"},
      {"dots", 88, 24, {'a', '.', '.', 'b', 0}, "mission"},
      {"backslash", 88, 24, {'a', '\\', 'b', 0}, "mission"},
      {"empty mission", 88, 24, {0}, "mission"},
      {"mission of 32", 88, 24, longMission, "mission"},
      {"face 128", 88, 16, {128, 0, 0, 0}, "face number"},
      {"bank 2", 88, 20, {2, 0, 0, 0}, "face bank"},
      {"loadout 77", 88, 64, {77, 0, 0, 0}, "loadout"},
      {"loadout -1", 88, 72, {0xff, 0xff, 0xff, 0xff}, "loadout"},
      {"icon 3", 88, 84, {3, 0, 0, 0}, "map icon"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh header, so the damage of one does not carry over to the next.
    auto v = header();
    std::copy(c.bytes.begin(), c.bytes.end(), v.begin() + c.offset);
    // Left uninitialised on purpose of the length checks below: they rely on the decoder writing
    // both texts even when it reports an error.
    DemoHeader h;
    const char* got = demo_DecodeHeader(v.data(), c.size, &h);
    if (c.field) {
      ASSERT_NE(got, nullptr) << c.what;
      EXPECT_STREQ(got, c.field) << c.what;
    } else {
      EXPECT_EQ(got, nullptr) << c.what;
    }
    // Damaged or not, the decoded texts are terminated.
    EXPECT_LT(std::strlen(h.playerName), size_t(DEMO_NAME_SIZE));
    EXPECT_LT(std::strlen(h.mission), size_t(DEMO_MISSION_SIZE));
  }
}

TEST_F(DemoFixture, DamagedFileGivesNoPlaybackAndKeepsTheSession) {
  auto v = header();
  // The low byte of the second loadout word becomes 77, a value the decoder refuses.
  v[64] = 77;
  write("bad.brr", v);
  testing::internal::CaptureStderr();
  EXPECT_EQ(demo_OpenPlayback("bad.brr"), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("bad.brr"), std::string::npos);
  EXPECT_NE(err.find("loadout"), std::string::npos);
  EXPECT_FALSE(demo_Playing());
  // The session still has the player's own name, so a refused header must not be copied into it,
  // not even in part.
  EXPECT_STREQ(g_session.playerName, "Kestrel");
  EXPECT_EQ(demo_OpenPlayback("missing.brr"), 0);
}

TEST_F(DemoFixture, RecordingTakesTheNextFreeNumber) {
  write("brrec000.brr", {1, 2, 3});
  // The link points to nothing. A check that follows links would call this number free, while an
  // exclusive create refuses the link itself, so the recording moves on to 002.
  ASSERT_TRUE(symlink("/tmp/nowhere-br2", "brrec001.brr") == 0);
  ASSERT_EQ(demo_OpenRecording(), 1);
  demo_Record(143, 5, 1, 2, 3);
  demo_Record(191 | DEMO_REVERSE, 6, 0, 0, 0);
  demo_CloseRecording();
  EXPECT_EQ(read("brrec000.brr").size(), 3u);  // untouched
  const auto v = read("brrec002.brr");
  // Opening the recording writes the settings record by itself, so two demo_Record calls leave
  // three records.
  ASSERT_EQ(v.size(), size_t(DEMO_HEADER_SIZE + 3 * DEMO_RECORD_SIZE));
  DemoHeader h;
  EXPECT_EQ(demo_DecodeHeader(v.data(), v.size(), &h), nullptr);
  EXPECT_STREQ(h.playerName, "Kestrel");
  EXPECT_STREQ(h.mission, "sample.bms");
  // The face number comes from bodyType and the bank from secondBody; below, the map icon comes
  // from gpsIcon.
  EXPECT_EQ(h.faceNumber, 3);
  EXPECT_EQ(h.faceBank, 1);
  EXPECT_EQ(h.loadout[4], 14);
  EXPECT_EQ(h.flags, 0x55u);
  EXPECT_EQ(h.mapIcon, 2);
  const DemoRecord s = demo_DecodeRecord(&v[88]);
  EXPECT_EQ(s.command, uint32_t(DEMO_ID_SETTINGS));
  EXPECT_EQ(s.tick, 0);
  EXPECT_EQ(s.p1, 1);
  EXPECT_EQ(s.p2, 0x1234);
  // A record is five 4-byte words, 20 bytes, so the third one starts at 88 + 2 * 20 = 128. The
  // reverse bit is stored within the command word.
  EXPECT_EQ(demo_DecodeRecord(&v[128]).command, 191u | DEMO_REVERSE);
}

TEST_F(DemoFixture, AllNumbersTakenRecordsNothing) {
  char name[16];
  for (int n = 0; n < DEMO_MAX_FILES; n++) {
    demo_FileName(n, name);
    write(name, {});
  }
  // The buffer still holds the name from the last pass of the loop, n = 999.
  EXPECT_STREQ(name, "brrec999.brr");
  EXPECT_EQ(demo_OpenRecording(), 0);
  EXPECT_FALSE(demo_Recording());
  demo_Record(143, 1, 0, 0, 0);  // goes nowhere
  EXPECT_TRUE(read("brrec000.brr").empty());
}

TEST_F(DemoFixture, PlaybackPutsTheHeaderInTheSessionUntilClosed) {
  auto v = header();
  // In a settings record p1 becomes the wind mode and p2 the game options, as the checks below
  // show.
  add(v, DEMO_ID_SETTINGS, 0, 2, 0x99, 7);
  add(v, 143, 0, 11);
  write("play.brr", v);
  app_switches.demoPlayback = 1;
  ASSERT_EQ(demo_OpenPlayback("play.brr"), 1);
  EXPECT_STREQ(g_session.playerName, "Wren");
  EXPECT_EQ(g_session.bodyType, 5);
  EXPECT_EQ(g_session.loadout[0], 1);
  EXPECT_EQ(g_session.campaignProgress, 0x77u);
  // The header flags can be read in two places: the session's campaign progress and
  // demo_PlaybackFlags.
  EXPECT_EQ(demo_PlaybackFlags(), 0x77u);
  EXPECT_EQ(g_session.gpsIcon, 1);
  EXPECT_EQ(g_session.spWindMode, 2);
  EXPECT_EQ(g_session.gameOptions, 0x99u);
  EXPECT_EQ(g_session.missionOnDisk, 0);
  // Cleared first, so that the quit code seen below can only come from closing the playback.
  g_game.endCode = 0;
  demo_ClosePlayback();
  EXPECT_EQ(g_game.endCode, GAME_END_QUIT);
  EXPECT_EQ(app_switches.demoPlayback, 0);
  // Closing puts back what the player had before the header and the settings record replaced it.
  EXPECT_STREQ(g_session.playerName, "Kestrel");
  EXPECT_EQ(g_session.bodyType, 3);
  EXPECT_EQ(g_session.loadout[0], 10);
  EXPECT_EQ(g_session.spWindMode, 1);
  EXPECT_EQ(g_session.gpsIcon, 2);
}

TEST_F(DemoFixture, RecordsComeDueByTickSkipUnknownIdsAndStopAtAShortOne) {
  // There is no settings record in this file, and playback opens all the same.
  auto v = header();
  add(v, 143, 0, 1);
  add(v, 9999, 1);
  // A held record names a command in p1 and its new state in p2. It changes what demo_Held answers
  // and is not handed out as a command.
  add(v, DEMO_ID_HELD, 2, 140, 1);
  add(v, 191 | DEMO_REVERSE, 2);
  add(v, DEMO_ID_HELD, 4, 140, 0);
  add(v, 150, 5);
  v.resize(v.size() - 1);  // the last record is cut short
  write("play.brr", v);
  ASSERT_EQ(demo_OpenPlayback("play.brr"), 1);
  struct Step {
    int32_t tick;
    std::vector<uint32_t> commands;
    bool held140;
  };
  // Command 140 is held from tick 2 until the release at tick 4. Tick 1 has just the unknown id
  // and tick 5 just the cut record, so both give nothing.
  const Step steps[] = {
      {0, {143}, false}, {1, {}, false}, {2, {191 | DEMO_REVERSE}, true}, {3, {}, true},
      {4, {}, false},    {5, {}, false}, {6, {}, false},
  };
  for (const Step& s : steps) {
    // The held state is brought up to the tick before the commands of that tick are taken.
    demo_PollHeld(s.tick);
    std::vector<uint32_t> got;
    DemoRecord r;
    while (demo_NextCommand(s.tick, &r)) got.push_back(r.command);
    EXPECT_EQ(got, s.commands) << s.tick;
    EXPECT_EQ(demo_Held(140), s.held140) << s.tick;
  }
  EXPECT_TRUE(demo_Playing());  // the end of the file does not end the mission
}

TEST_F(DemoFixture, RecordingWhilePlayingCopiesTheFile) {
  auto v = header();
  add(v, DEMO_ID_SETTINGS, 0, 1, 0x1234, 0);
  add(v, DEMO_ID_HELD, 0, 140, 1);
  add(v, 143, 0, 1);
  add(v, 191 | DEMO_REVERSE, 3);
  add(v, DEMO_ID_HELD, 4, 140, 0);
  write("play.brr", v);
  ASSERT_EQ(demo_OpenPlayback("play.brr"), 1);
  // The recorder takes its header flags from g_game. Without this line the copy would carry 0x55
  // from SetUp where the played file has 0x77.
  g_game.missionFlags = g_session.campaignProgress;
  g_game.savedGameFlags = g_session.gameOptions;
  ASSERT_EQ(demo_OpenRecording(), 1);
  // The loop passes on just what demo_NextCommand returns. The two held records are not among
  // that, so they reach the copy from inside the demo calls.
  for (int32_t t = 0; t < 6; t++) {
    demo_PollHeld(t);
    DemoRecord r;
    while (demo_NextCommand(t, &r)) demo_Record(r.command, t, r.p1, r.p2, r.p3);
  }
  demo_CloseRecording();
  // The whole file must match byte for byte, including the order of the three records that share
  // tick 0.
  EXPECT_EQ(read("brrec000.brr"), v);
}

TEST_F(DemoFixture, PipelineHooksCarryTheCommandWord) {
  ASSERT_EQ(demo_OpenRecording(), 1);
  demo_RecordHook(int32_t(191 | DEMO_REVERSE), 4, 1, 2, 3);
  demo_CloseRecording();
  ASSERT_EQ(demo_OpenPlayback("brrec000.brr"), 1);
  int32_t out[5] = {};
  // The settings record at tick 0 is already past due here, but the hook does not hand it out as a
  // command.
  EXPECT_EQ(demo_PlaybackHook(3, out), 0);
  ASSERT_EQ(demo_PlaybackHook(4, out), 1);
  // The hook fills five words: command, tick and the three parameters. The word is signed in the
  // hook, so it is cast back before the reverse bit is compared.
  EXPECT_EQ(uint32_t(out[0]), 191 | DEMO_REVERSE);
  EXPECT_EQ(out[1], 4);
  EXPECT_EQ(out[4], 3);
  EXPECT_EQ(demo_PlaybackHook(9, out), 0);
}

TEST_F(DemoFixture, LiveInputDuringPlaybackLeavesTheWorldAlone) {
  for (const int32_t id : {2, 3, 4, 7, 8, 14, 21}) EXPECT_TRUE(demo_LiveCommandAllowed(id)) << id;
  // Ids 6 and 13 lie between allowed ones, so a plain range check could not replace the list.
  for (const int32_t id : {140, 143, 191, 6, 13, 500, 501}) EXPECT_FALSE(demo_LiveCommandAllowed(id)) << id;
}

}  // namespace
