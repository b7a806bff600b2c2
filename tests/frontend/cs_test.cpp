// Operative profiles: the file, its upgrades and mends, the ChooseSoldier
// handlers and the recording of a finished mission.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/bytes.h"
#include "core/session.h"
#include "frontend/cs.h"
#include "tests/frontend/frontend_env.h"

namespace {

// Checks how operative profiles move between memory, the profile file and the ChooseSoldier
// buttons. The tests call the screen's entry, exit and click handlers directly, with no frame
// loop, then look at cs_state, the button records and the bytes on disk. Expected file contents
// come from a Python script, so the layout is checked by a second implementation. File names are
// relative to the temporary directory that MenuEnv enters. Profile state is global, so a test that
// wants the file read again calls cs_Reset first.
class CsTest : public MenuEnv {
 protected:
  // The boxes are cleared last, so a test's box count starts at zero whatever the set-up raised.
  void SetUp() override {
    MenuEnv::SetUp();
    cs_Reset();
    session_Reset();
    openSample();
    ASSERT_EQ(MNU_INITIALIZE(), 1);
    plat_HeadlessClearBoxes();
  }
  void TearDown() override {
    cs_Reset();
    MenuEnv::TearDown();
  }
  // A file that cannot be opened gives an empty vector, so a missing file shows up as a failed
  // size or content check.
  static std::vector<uint8_t> read(const char* name) {
    std::ifstream f(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  static void write(const char* name, const std::vector<uint8_t>& data) {
    std::ofstream f(name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }
  // The arguments go to the shell unquoted, so "old 10" arrives as two. Each call overwrites
  // oracle.sav, but the bytes are returned by value and earlier results stay valid.
  static std::vector<uint8_t> oracle(const std::string& args) {
    const std::string cmd = "/usr/bin/python3 " BR2_SOURCE_DIR "/tests/frontend/fixtures/profiles.py " + args + " oracle.sav";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return read("oracle.sav");
  }
  // Points into the live slot, so the text changes with the profile and must be terminated there.
  static const char* name(int slot) { return reinterpret_cast<const char*>(cs_state.profiles[slot] + CS_OFS_NAME); }
  static MnuButton* button(const char* n) { return MNU_FINDBUTTONS(n); }
  void enter() {
    cs_Init();
  }
};

TEST_F(CsTest, AFirstStartNamesSlotZeroAndLeavingWritesTheFile) {
  enter();
  EXPECT_STREQ(name(0), "Recruit");
  for (int s = 1; s < CS_PROFILES; ++s) EXPECT_STREQ(button(("but_cs_" + std::to_string(s)).c_str())->text, "New operative");
  EXPECT_STREQ(button("but_cs_0")->text, "Recruit");
  EXPECT_EQ(button("but_cs_0")->selected, 1);
  EXPECT_EQ(button("but_cs_mmtxt")->state, MNU_NORMAL);
  EXPECT_STREQ(button("but_cs_ontxt")->text, "Operative: Recruit");
  cs_Exit();
  const std::vector<uint8_t> file = read(CS_FILE_NAME);
  EXPECT_EQ(file.size(), size_t(CS_FILE_SIZE));
  EXPECT_TRUE(file == oracle("first Recruit"));
  struct stat st {};
  ASSERT_EQ(stat(CS_FILE_NAME, &st), 0);
  // The mask drops the file type bits; 0600 lets the owner alone read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(plat_HeadlessBoxCount(), 0);
}

TEST_F(CsTest, OldVersionsGetTheNewBindingsAndVoiceSettings) {
  for (const char* version : {"10", "11"}) {
    SCOPED_TRACE(version);
    // Without the reset the second version would not be read, since the file is loaded on the
    // first entry only.
    cs_Reset();
    write(CS_FILE_NAME, oracle(std::string("old ") + version));
    cs_LoadProfiles();
    EXPECT_EQ(cs_state.current, 1);
    // An old version is upgraded in place; it does not count as an unreadable file.
    EXPECT_EQ(cs_state.keepAside, 0);
    cs_SaveProfiles();
    EXPECT_TRUE(read(CS_FILE_NAME) == oracle(std::string("upgraded ") + version));
  }
}

TEST_F(CsTest, AnUnreadableFileGivesDefaultsAndIsKeptAside) {
  std::vector<uint8_t> good = oracle("first Keep");
  // Four ways to be unreadable: cut to 100 bytes, a wrong first byte, and version 13 or 9 in the
  // word at offset 4. Versions 10 and 11 load in the test above.
  std::vector<uint8_t> shortFile(good.begin(), good.begin() + 100);
  std::vector<uint8_t> magic = good;
  magic[0] = 'X';
  std::vector<uint8_t> newer = good, older = good;
  wr_u32le(newer.data() + 4, 13);
  wr_u32le(older.data() + 4, 9);
  for (const std::vector<uint8_t>* f : {&shortFile, &magic, &newer, &older}) {
    cs_Reset();
    plat_HeadlessClearBoxes();
    // An earlier pass's copy must not satisfy the comparison below.
    std::remove(CS_BAD_FILE_NAME);
    write(CS_FILE_NAME, *f);
    enter();
    // Not "Keep": nothing is taken from a refused file, even where only its version word differs.
    EXPECT_STREQ(name(0), "Recruit");
    // Defaults, bindings included.
    EXPECT_EQ(cs_Get(cs_state.profiles[3], CS_OFS_BINDINGS), 37);
    EXPECT_EQ(cs_Get(cs_state.profiles[3], CS_OFS_MOUSE_SENS), 128);
    EXPECT_EQ(plat_HeadlessBoxCount(), 1);
    cs_Exit();
    EXPECT_TRUE(read(CS_BAD_FILE_NAME) == *f);
    EXPECT_EQ(read(CS_FILE_NAME).size(), size_t(CS_FILE_SIZE));
    // Told once.
    cs_SaveProfiles();
    // The second save must not put the new, good file over the copy kept aside.
    EXPECT_TRUE(read(CS_BAD_FILE_NAME) == *f);
    EXPECT_EQ(plat_HeadlessBoxCount(), 1);
  }
}

TEST_F(CsTest, OneBadFieldLosesNoOtherProfile) {
  std::vector<uint8_t> f = oracle("first Alpha");
  // Profiles follow an 8-byte header, so slot n starts at 8 + n * CS_PROFILE_SIZE.
  uint8_t* p1 = f.data() + 8 + CS_PROFILE_SIZE;
  uint8_t* p2 = f.data() + 8 + 2 * CS_PROFILE_SIZE;
  std::memcpy(p2 + CS_OFS_NAME, "Bravo", 6);
  wr_s32le(p2 + CS_OFS_CA_KILLS, 12);
  struct Case {
    int offset;
    int32_t bad, mended;
  };
  // Faces run from 0 to 14 and flags from 0 to 28, so 15 and 29 are the first values outside. A
  // bad face, flag or campaign becomes 0, but bad gear takes its own slot's default: 5 for slot 0
  // and 26 for slot 4, which lies at 4 * 4 = 16 bytes.
  const Case cases[] = {{CS_OFS_FACE, 15, 0},          {CS_OFS_FACE, -1, 0},       {CS_OFS_FLAG, 29, 0},
                        {CS_OFS_CAMPAIGN, 16, 0},      {CS_OFS_GEAR, 39, 5},       {CS_OFS_GEAR + 16, -5, 26}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = f;
    uint8_t* q = bad.data() + 8 + CS_PROFILE_SIZE;
    std::memcpy(q + CS_OFS_NAME, "Charlie", 8);
    wr_s32le(q + c.offset, c.bad);
    write(CS_FILE_NAME, bad);
    cs_Reset();
    cs_LoadProfiles();
    EXPECT_EQ(cs_Get(cs_state.profiles[1], c.offset), c.mended) << c.offset;
    EXPECT_STREQ(name(0), "Alpha");
    EXPECT_STREQ(name(1), "Charlie");
    EXPECT_STREQ(name(2), "Bravo");
    EXPECT_EQ(cs_Get(cs_state.profiles[2], CS_OFS_CA_KILLS), 12);
    EXPECT_EQ(cs_state.keepAside, 0);
  }
  // Unterminated texts are cut in their fields.
  std::memset(p1 + CS_OFS_NAME, 'N', 16);
  // Offset 40 is the second of the 40-byte chat texts. Filling it leaves no terminator, so loading
  // has to keep 39 characters and end the text in its last byte.
  std::memset(p1 + CS_OFS_CHAT + 40, 'C', 40);
  write(CS_FILE_NAME, f);
  cs_Reset();
  cs_LoadProfiles();
  EXPECT_STREQ(name(1), "NNNNNNNNNNNNNNN");
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(cs_state.profiles[1] + CS_OFS_CHAT + 40)), 39u);
  EXPECT_STREQ(name(2), "Bravo");
}

TEST_F(CsTest, AFailedSaveKeepsWhatIsThereAndSaysSo) {
  enter();
  // A folder in the file's place: the rename onto it fails for every user.
  ASSERT_EQ(mkdir(CS_FILE_NAME, 0700), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(cs_SaveProfiles(), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot save br2plyrs.sav"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(CS_FILE_NAME, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // rmdir removes only an empty folder, so the save below also shows that the failed one left
  // nothing inside, and that a failure does not block later saves.
  rmdir(CS_FILE_NAME);
  EXPECT_EQ(cs_SaveProfiles(), 1);
}

TEST_F(CsTest, TheFileIsReadOnTheFirstEntryOnly) {
  enter();
  cs_Exit();
  cs_Set(cs_CurrentProfileMutable(), CS_OFS_GEAR, 7);  // gear chosen since the save
  enter();
  EXPECT_EQ(cs_Get(cs_CurrentProfile(), CS_OFS_GEAR), 7);
}

TEST_F(CsTest, PicturesWrapAtBothEnds) {
  enter();
  struct Case {
    MnuHandler step;
    int offset;
    int32_t from, to;
    const char* button;
    const char* image;
  };
  // Stored values count from 0 and image names from 1: flag 4 shows IMAGEFLAG05, and stepping back
  // from face 0 gives 14, IMAGEFACE15.
  const Case cases[] = {{cs_PrevFace, CS_OFS_FACE, 0, 14, "but_cs_fcimg", "IMAGEFACE15"},
                        {cs_NextFace, CS_OFS_FACE, 14, 0, "but_cs_fcimg", "IMAGEFACE01"},
                        {cs_PrevFlag, CS_OFS_FLAG, 0, 28, "but_cs_apimg", "IMAGEFLAG29"},
                        {cs_NextFlag, CS_OFS_FLAG, 28, 0, "but_cs_apimg", "IMAGEFLAG01"},
                        {cs_NextFlag, CS_OFS_FLAG, 3, 4, "but_cs_apimg", "IMAGEFLAG05"}};
  for (const Case& c : cases) {
    cs_Set(cs_CurrentProfileMutable(), c.offset, c.from);
    c.step(nullptr, MNUMSG_CLICK);
    EXPECT_EQ(cs_Get(cs_CurrentProfile(), c.offset), c.to);
    EXPECT_EQ(button(c.button)->image, MNU_FINDIMAGES(c.image));
  }
  // Gives the number after its argument: 0 gives 1, the last face 14 wraps to 0, and 15, already
  // outside, gives 0 as well.
  EXPECT_EQ(cs_FaceNumber(14), 0);
  EXPECT_EQ(cs_FaceNumber(0), 1);
  EXPECT_EQ(cs_FaceNumber(15), 0);
}

TEST_F(CsTest, DeletingTheOnlyOperativeDisablesTheMainMenuUntilOneIsNamed) {
  enter();
  cs_DeleteSoldier(nullptr, MNUMSG_CLICK);
  EXPECT_STREQ(name(0), "");
  EXPECT_EQ(button("but_cs_mmtxt")->state, MNU_DISABLED);
  EXPECT_STREQ(button("but_cs_0")->text, "New operative");
  EXPECT_STREQ(button("but_cs_ontxt")->text, "");
  // A click on the empty slot starts an empty edit; accepting names it.
  MnuButton* slot = button("but_cs_2");
  // The click makes slot 2 current and opens the edit on its button; the lines below write into
  // that edit, hence the ASSERT.
  cs_GetName(slot, MNUMSG_CLICK);
  EXPECT_EQ(cs_state.current, 2);
  ASSERT_EQ(mnu_rt.edit, slot);
  // What the edit holds at its 15-character limit (a name is never a format).
  std::memcpy(slot->text, "%s%n Longer tha", 15);
  // The copy bypasses the keyboard path and brings no terminator, so the length is set by hand.
  mnu_rt.editLength = 15;
  MNU_EDITACCEPT();
  // Used as a format, %s would read a missing argument and %n would write through one; both must
  // come out as plain text.
  EXPECT_STREQ(name(2), "%s%n Longer tha");
  EXPECT_EQ(button("but_cs_mmtxt")->state, MNU_NORMAL);
  EXPECT_STREQ(button("but_cs_ontxt")->text, "Operative: %s%n Longer tha");
}

// A result record: values 0 and 1, the entry index, and the entry's kills,
// deaths and shots per kill (16.16).
std::vector<uint8_t> result(int32_t v0, int32_t v1, int32_t entry, int32_t kills, int32_t deaths, int32_t spk) {
  std::vector<uint8_t> r(CS_RESULT_SIZE, 0);
  wr_s32le(r.data(), v0);
  wr_s32le(r.data() + 4, v1);
  wr_s32le(r.data() + 16, entry);
  // Entries are 40 bytes each from offset 48, so entry 3 has its kills at 168, deaths at 172 and
  // shots per kill at 176. The test keeps an index such as 80 from writing past the vector.
  if (entry >= 0 && 48 + entry * 40 + 12 <= int(CS_RESULT_SIZE)) {
    wr_s32le(r.data() + 48 + entry * 40, kills);
    wr_s32le(r.data() + 52 + entry * 40, deaths);
    wr_s32le(r.data() + 56 + entry * 40, spk);
  }
  return r;
}

TEST_F(CsTest, RecordingAMissionAddsItsStatistics) {
  struct Case {
    const char* what;
    int32_t multiplayer, gameType, v0, v1, entry, campaignMission;
    int32_t mpKills, mpDeaths, mpShots, teamWins, caKills, caShots, done;
  };
  // A bad entry index loses the kills, deaths and shots but still counts the team win. A campaign
  // index of 28 keeps the kills and shots but marks no mission as done.
  const Case cases[] = {
      {"team game won", 1, 2, 1, 1, 3, -1, 4, 2, 6, 1, 0, 0, 0},
      {"team game lost", 1, 4, 0, 1, 3, -1, 4, 2, 6, 0, 0, 0, 0},
      {"deathmatch", 1, 1, 1, 1, 3, -1, 4, 2, 6, 0, 0, 0, 0},
      {"entry outside the record", 1, 2, 1, 1, 80, -1, 0, 0, 0, 1, 0, 0, 0},
      {"campaign accomplished", 0, 0, 0, 1, 3, 5, 0, 0, 0, 0, 4, 6, 1},
      {"campaign failed", 0, 0, 0, 2, 3, 5, 0, 0, 0, 0, 0, 0, 0},
      {"campaign index outside", 0, 0, 0, 1, 3, 28, 0, 0, 0, 0, 4, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cs_Reset();
    // Recording saves the profile, so a file left from the previous case would carry its sums into
    // this one.
    std::remove(CS_FILE_NAME);
    enter();
    g_session.multiplayer = c.multiplayer;
    g_session.gameType = c.gameType;
    g_session.playerValue = 33;
    g_session.campaignProgress = 0x15;
    cs_campaignMission = c.campaignMission;
    // With campaign 1 current, the session's progress is expected in element 1 of the progress
    // array, at offset 4.
    cs_Set(cs_CurrentProfileMutable(), CS_OFS_CAMPAIGN, 1);
    // 1.5 shots per kill, 4 kills: 6 shots.
    const std::vector<uint8_t> r = result(c.v0, c.v1, c.entry, 4, 2, 0x18000);
    settings_RecordMissionResult(r.data(), r.size());
    const uint8_t* p = cs_CurrentProfile();
    EXPECT_EQ(cs_Get(p, CS_OFS_MP_KILLS), c.mpKills);
    EXPECT_EQ(cs_Get(p, CS_OFS_MP_DEATHS), c.mpDeaths);
    EXPECT_EQ(cs_Get(p, CS_OFS_MP_SHOTS), c.mpShots);
    EXPECT_EQ(cs_Get(p, CS_OFS_MP_TEAMWINS), c.teamWins);
    EXPECT_EQ(cs_Get(p, CS_OFS_CA_KILLS), c.caKills);
    EXPECT_EQ(cs_Get(p, CS_OFS_CA_SHOTS), c.caShots);
    EXPECT_EQ(cs_Get(p, CS_OFS_DONE + 4 * 5), c.done);
    // Player value and progress are taken over in every case, lost and multiplayer games included.
    EXPECT_EQ(cs_Get(p, CS_OFS_PLAYER_VALUE), 33);
    EXPECT_EQ(cs_Get(p, CS_OFS_PROGRESS + 4), 0x15);
    EXPECT_EQ(read(CS_FILE_NAME).size(), size_t(CS_FILE_SIZE));  // saved
  }
  // Shots per kill times kills is taken in 64 bits.
  cs_Reset();
  std::remove(CS_FILE_NAME);
  enter();
  g_session.multiplayer = 1;
  // 0x7FFFFFFF * 40000 overflows 32 bits, yet shifted down by 16 it is 1310719999, which fits the
  // field.
  const std::vector<uint8_t> big = result(0, 1, 0, 40000, 0, 0x7FFFFFFF);
  settings_RecordMissionResult(big.data(), big.size());
  EXPECT_EQ(cs_Get(cs_CurrentProfile(), CS_OFS_MP_SHOTS), int32_t((int64_t(0x7FFFFFFF) * 40000) >> 16));
}

}  // namespace
