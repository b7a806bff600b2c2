// Sample texts of the game session and the network mission.
#include "tools/kit/sample_session.h"

#include <cstdio>
#include <string>

#include "tools/kit/sample.h"

// The placeholders are part of the texts: $A and $B in the canned messages, %s in the client's.
// The canned keys have gaps (after 19 comes 21, after 22 comes 25), so a key can't be worked out
// from a position in the list.
std::vector<KitStrGroup> kit_SessionTextGroups() {
  std::vector<KitStrItem> canned = {
      {"STRCND01", "$A took the easy way out."},
      {"STRCND02", "$A gave up on this world."},
      {"STRCND03", "$A made a fatal mistake."},
      {"STRCND04", "$A brought down $B."},
      {"STRCND05", "$A got the better of $B."},
      {"STRCND06", "$A stopped $B for good."},
      {"STRCND07", "$A shot a team-mate, $B."},
      {"STRCND08", "$A scored a clean hit on $B."},
      {"STRCND09", "$A hit $B from far away."},
      {"STRCND10", "$A surprised $B."},
      {"STRCND11", "$A outlasted $B."},
      {"STRCND12", "$A was hurt too badly to go on."},
      {"STRCND13", "$A captured the flag for Red."},
      {"STRCND14", "$A captured the flag for Blue."},
      {"STRCND15", "$A has taken the Red flag."},
      {"STRCND16", "$A has taken the Blue flag."},
      {"STRCND17", "$A brought the Blue flag home."},
      {"STRCND18", "$A brought the Red flag home."},
      {"STRCND19", "$A is down."},
      {"STRCND21", "$A fell too far."},
      {"STRCND22", "$A stopped the flag carrier $B."},
      {"STRCND25", "$A captured the flag for Yellow."},
      {"STRCND26", "$A captured the flag for Violet."},
      {"STRCND27", "$A has the ball."},
      {"STRCND28", "$A came too close to the wire."},
      {"STRCND29", "$A ran out of air."},
  };
  // Some server texts are fragments that need a name beside them: STRSRV18 reads on from one,
  // while STRSRV20 to STRSRV22 lead up to one.
  return {
      {"Server",
       {{"STRSRV16", "The connection to the game was lost."},
        {"STRSRV18", "was banned from the game."},
        {"STRSRV19", "Server"},
        {"STRSRV20", "Removed from the game:"},
        {"STRSRV21", "You no longer see messages from"},
        {"STRSRV22", "You see messages again from"}}},
      {"Client",
       {{"STRCLI01", "someone"},
        {"STRCLI10", "Your gear has been changed."},
        {"STRCLI11", "%s has joined the game."},
        {"STRCLI12", "%s has joined the Blue team."},
        {"STRCLI13", "%s has joined the Red team."},
        {"STRCLI14", "%s has joined the Yellow team."},
        {"STRCLI15", "%s has joined the Violet team."},
        {"STRCLI16", "%s has left the game."}}},
      {"Canned Msg", canned},
      {"Fire Missions",
       {{"REQUESTOK", "Fire mission on its way."}, {"REQUESTDENIED", "No fire mission available."}}},
  };
}

// Each kind of record fills its own band of y, so the grids don't overlap: markers at 100, crates
// from 120 to 126, soldiers from 140 to 144 and masts from 160 to 170. The serials start at 1000
// for crates, 2000 for masts and 3000 for soldiers, far enough apart for the counts used here; a
// loop of more than 1000 records would run into the next range.
KitBmsMission kit_SessionMission() {
  constexpr int32_t kGround = 20 << 16;
  KitBmsMission m;
  m.name = "Sample Skirmish";
  m.terrain = KIT_SAMPLE_TERRAIN;
  m.win[0] = 1;
  m.lose[0] = 1;
  m.mapPicture = "sample";
  m.briefing = "Hold the depot together.";
  m.defaultGear[0] = 5;
  m.defaultGear[1] = 10;
  // Four rows of twenty crates, 2 units apart. Crate 45 has column 5 and row 2, so it stands at
  // (100, 124). The heading is stored without reducing it to one turn: the last crate has 711.
  for (int i = 0; i < 80; ++i) {
    KitBmsRecord crate;
    crate.itemId = KIT_SAMPLE_CRATE_ID;
    crate.serial = uint32_t(1000 + i);
    crate.x = (90 + 2 * (i % 20)) << 16;
    crate.y = (120 + 2 * (i / 20)) << 16;
    crate.z = kGround;
    crate.heading = int16_t(9 * i);
    m.items.push_back(crate);
  }
  // Three rows of ten masts, with 4 units between columns and 5 between rows; mast 29 stands at
  // (116, 170).
  for (int i = 0; i < 30; ++i) {
    KitBmsRecord mast;
    mast.itemId = KIT_SAMPLE_MAST_ID;
    mast.serial = uint32_t(2000 + i);
    mast.x = (80 + 4 * (i % 10)) << 16;
    mast.y = (160 + 5 * (i / 10)) << 16;
    mast.z = kGround;
    m.decorations.push_back(mast);
  }
  // The first 8 markers are co-operative starts and the other 17 are waypoints, all on one row
  // from x = 100 to x = 172. paramB counts from 1 straight through both kinds, so the first
  // waypoint has 9, not 1.
  for (int i = 0; i < 25; ++i) {
    KitBmsRecord w;
    w.itemId = i < 8 ? KIT_SAMPLE_COOP_START_ID : KIT_SAMPLE_WAYPOINT_ID;
    w.x = (100 + 3 * i) << 16;
    w.y = 100 << 16;
    w.z = kGround;
    w.heading = int16_t(i * 10);
    w.paramB = uint32_t(i + 1);
    m.markers.push_back(w);
  }
  // Two rows of ten soldiers, all of team 2. Steps of 18 spread the headings over one turn without
  // repeating: soldier 13 stands at (119, 144) with heading 234, and the last has 342.
  for (int i = 0; i < 20; ++i) {
    KitBmsRecord soldier;
    soldier.itemId = KIT_SAMPLE_SOLDIER_ID;
    soldier.serial = uint32_t(3000 + i);
    soldier.x = (110 + 3 * (i % 10)) << 16;
    soldier.y = (140 + 4 * (i / 10)) << 16;
    soldier.z = kGround;
    soldier.heading = int16_t(18 * i);
    soldier.team = 2;
    m.organics.push_back(soldier);
  }
  return m;
}
