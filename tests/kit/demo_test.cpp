// The kit's demo writer against the game's reader, and a recorded file
// against Python's struct module.
#include "tools/kit/demo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/session.h"
#include "world/demo.h"
#include "world/game.h"

namespace {

// The sample goes out through kit_DemoBuild and comes back through the game's decoders, so writer
// and reader must agree on every offset, not just on the total size.
TEST(KitDemo, SampleReadsBackRecordByRecord) {
  const KitDemo d = kit_SampleDemo();
  const std::vector<uint8_t> v = kit_DemoBuild(d);
  // The extra record is a settings record that the builder puts ahead of the sample's own; a
  // sample of 3 records gives the header plus 4 records.
  ASSERT_EQ(v.size(), size_t(DEMO_HEADER_SIZE) + DEMO_RECORD_SIZE * (d.records.size() + 1));
  DemoHeader h;
  // The decoder returns null for a good header and otherwise the name of the field it refused,
  // which the damage test below relies on.
  EXPECT_EQ(demo_DecodeHeader(v.data(), v.size(), &h), nullptr);
  EXPECT_STREQ(h.mission, "sample.bms");
  EXPECT_EQ(demo_DecodeRecord(&v[DEMO_HEADER_SIZE]).command, uint32_t(DEMO_ID_SETTINGS));
  for (size_t i = 0; i < d.records.size(); i++) {
    // i + 1 steps over the settings record, so file record 1 is compared with d.records[0].
    const DemoRecord r = demo_DecodeRecord(&v[DEMO_HEADER_SIZE + DEMO_RECORD_SIZE * (i + 1)]);
    EXPECT_EQ(r.command, d.records[i].command) << i;
    EXPECT_EQ(r.tick, d.records[i].tick) << i;
    EXPECT_EQ(r.p1, d.records[i].p1) << i;
  }
  EXPECT_EQ(d.records.back().command, 4u);  // ends with "quit"
}

TEST(KitDemo, DamagedVariantsAreRefusedByTheirField) {
  struct Case {
    const char* kind;
    const char* field;  // null: the header is good
  };
  // The last two kinds must still give a header that decodes, so null is expected for them.
  const Case cases[] = {{"short-header", "size"}, {"unterminated-name", "player name"}, {"traversal", "mission"},
                        {"loadout-77", "loadout"}, {"id-9999", nullptr},             {"short-record", nullptr}};
  for (const Case& c : cases) {
    std::vector<uint8_t> v;
    ASSERT_TRUE(kit_DemoDamaged(c.kind, &v)) << c.kind;
    DemoHeader h;
    const char* got = demo_DecodeHeader(v.data(), v.size(), &h);
    if (c.field) {
      ASSERT_NE(got, nullptr) << c.kind;
      EXPECT_STREQ(got, c.field) << c.kind;
    } else {
      EXPECT_EQ(got, nullptr) << c.kind;
    }
  }
  std::vector<uint8_t> v;
  EXPECT_FALSE(kit_DemoDamaged("nonsense", &v));
}

// A file recorded by the game, read by Python's struct module with the
// layout written out independently.
TEST(KitDemo, PythonStructReadsARecording) {
  // The recording lands in the current directory under a relative name, so the test moves into a
  // fresh directory where brrec000.brr can only be its own file.
  char cwd[1024];
  const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
  // mkdtemp overwrites the trailing X characters in place, so this has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/br2kitdemoXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  session_Reset();
  std::strcpy(g_session.playerName, "Kestrel");
  std::strcpy(g_session.missionFile, "sample.bms");
  g_session.bodyType = 4;
  // Gives 20, 21, 22, 23, 24; the script checks the two ends, 20 and 24, to catch a shifted
  // loadout.
  for (int i = 0; i < 5; i++) g_session.loadout[i] = 20 + i;
  g_session.gpsIcon = 1;
  g_game.missionFlags = 9;
  g_game.savedGameFlags = 0;
  ASSERT_EQ(demo_OpenRecording(), 1);
  // Repeated ticks and the jump from 7 to 62 must each survive as a record of their own: six
  // records after the settings one, so 88 + 7 * 20 = 228 bytes.
  const int32_t ticks[] = {0, 0, 3, 7, 7, 62};
  for (const int32_t t : ticks) demo_Record(143, t, t, 0, 0);
  demo_CloseRecording();
  // The '<' formats turn padding off, so the header adds up to 16 + 4 + 4 + 36 + 20 + 4 + 4 = 88
  // bytes. The asserts run before the print, so a failed one leaves the output empty and the exit
  // status non-zero.
  const char* script =
      "import struct,sys\n"
      "d=open('brrec000.brr','rb').read()\n"
      "n,f,b,m,l0,l1,l2,l3,l4,fl,ic=struct.unpack('<16sii36s5iIi',d[:88])\n"
      "assert n.split(b'\\0')[0]==b'Kestrel',n\n"
      "assert m.split(b'\\0')[0]==b'sample.bms',m\n"
      "assert (f,b,l0,l4,fl,ic)==(4,0,20,24,9,1),(f,b,l0,l4,fl,ic)\n"
      "r=[struct.unpack('<5i',d[o:o+20]) for o in range(88,len(d),20)]\n"
      "assert (len(d)-88)%20==0\n"
      "assert r[0][0]==500 and r[0][1]==0,r[0]\n"
      "print(' '.join(str(x[1]) for x in r[1:]))\n";
  std::FILE* s = std::fopen("check.py", "w");
  std::fputs(script, s);
  // Closing flushes the script to disk before Python opens it.
  std::fclose(s);
  std::FILE* p = popen("/usr/bin/python3 check.py", "r");
  ASSERT_NE(p, nullptr);
  char out[256] = {};
  // Reads until Python closes its end of the pipe, before pclose collects the exit status.
  const size_t got = std::fread(out, 1, sizeof out - 1, p);
  const int rc = pclose(p);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(std::string(out, got), "0 0 3 7 7 62\n");
  // Leaves the directory before deleting it, so later tests don't run from a removed one.
  EXPECT_EQ(chdir(old.c_str()), 0);
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
