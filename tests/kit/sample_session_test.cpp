// The session's sample content: the network mission reads back with its
// counts, and the quick mission has a co-operative start.
#include <gtest/gtest.h>

#include <string>

#include "tools/kit/sample.h"
#include "tools/kit/sample_session.h"
#include "world/mission.h"

namespace {

// Checks the sample content for sessions straight from the kit's structures, with no archive or
// world loaded. The network mission is built into bytes and parsed again by the game's reader,
// while the quick mission, the item list and the text groups are searched in memory.
TEST(SampleSession, TheNetworkMissionHasMoreItemsThanReliableSlots) {
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(kit_BmsBuild(kit_SessionMission(), &image, &error)) << error;
  MissionHeader header;
  MissionLayout layout;
  char why[128] = "";
  ASSERT_TRUE(mission_Parse(image.data(), image.size(), &header, &layout, why, sizeof why)) << why;
  // The four counts add up to 155 records.
  EXPECT_EQ(80, layout.counts[0]);
  EXPECT_EQ(30, layout.counts[1]);
  EXPECT_EQ(25, layout.counts[2]);
  EXPECT_EQ(20, layout.counts[3]);
}

TEST(SampleSession, TheQuickMissionHasACooperativeStart) {
  int starts = 0;
  // The comparison adds 1 for a match and 0 otherwise, so a second start would fail as surely as
  // none.
  for (const KitBmsRecord& m : kit_SampleMission().markers)
    starts += m.itemId == (uint32_t)KIT_SAMPLE_COOP_START_ID;
  EXPECT_EQ(1, starts);
  bool defined = false;
  for (const KitItem& i : kit_SampleItems()) defined |= i.id == KIT_SAMPLE_COOP_START_ID;
  EXPECT_TRUE(defined);
}

TEST(SampleSession, EveryTextGroupTheSessionReadsIsThere) {
  std::vector<std::string> names;
  for (const KitStrGroup& g : kit_SessionTextGroups()) names.push_back(g.name);
  // Comparing whole vectors also fixes the order and rejects an extra group.
  EXPECT_EQ((std::vector<std::string>{"Server", "Client", "Canned Msg", "Fire Missions"}), names);
}

}  // namespace
