// The sample's single-player menu path data.
#include "tools/kit/sample_menupath.h"

#include <cstdint>
#include <filesystem>

#include "tools/kit/jpgenc.h"
#include "tools/kit/kitio.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_mission.h"
#include "tools/kit/tga.h"
#include "tools/kit/wav.h"

namespace km = kit_menupath;

// Starts from the shared sample mission and changes just its map picture, one default gear slot
// and the waypoint icons, so later changes to kit_SampleMission carry over here as well.
KitBmsMission kit_SampleQuickMission() {
  KitBmsMission m = kit_SampleMission();
  m.mapPicture = km::MAP;
  m.defaultGear[1] = km::PRIMARY;
  // The route: the waypoints carry the route icons 1..3.
  int k = 0;
  // k advances for waypoints alone, because k++ runs inside the branch; other markers neither get
  // an icon nor break the cycle. The fourth waypoint has k = 3, and 1 + 3 % 3 gives icon 1 again.
  for (KitBmsRecord& r : m.markers)
    if (r.itemId == uint32_t(kit_mission::WAYPOINT)) r.mapIcon = int8_t(1 + (k++ % 3));
  return m;
}

namespace {

// The sample mission with its two masks replaced; the rest of its content stays the same in each
// archive mission built through here.
KitBmsMission small(uint32_t unlock, uint32_t types) {
  KitBmsMission m = kit_SampleMission();
  m.unlockMask = unlock;
  m.gameTypeMask = types;
  return m;
}

// The entry is appended only once the build has succeeded, so a failed mission leaves no half-made
// entry in the list.
bool addMission(std::vector<KitPffEntry>* out, const char* name, const KitBmsMission& m, std::string* error) {
  KitPffEntry e;
  e.name = name;
  if (!kit_BmsBuild(m, &e.data, error)) return false;
  out->push_back(std::move(e));
  return true;
}

// A checkerboard of 8x8 cells, stored row by row. The top left cell has an even sum and gets b;
// the cell to its right, from x = 8, gets a.
std::vector<uint32_t> picture(int w, int h, uint32_t a, uint32_t b) {
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[size_t(y) * size_t(w) + size_t(x)] = ((x / 8 + y / 8) % 2) ? a : b;
  return px;
}

// A square wave of 2205 samples, a tenth of a second at 22050 Hz. tone is the half period in
// samples and must not be 0: 20 gives 22050 / 40, about 551 Hz.
bool speech(int tone, std::vector<uint8_t>* out, std::string* error) {
  std::vector<int16_t> s(2205);
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(((int(i) / tone) % 2) ? 6000 : -6000);
  return kit_WavBuild16(s, 1, 22050, out, error);
}

}  // namespace

// Stops at the first failure and leaves the entries added so far in the list, so a caller must not
// use the list after false.
bool kit_SampleMenupathEntries(std::vector<KitPffEntry>* out, std::string* error) {
  // The quick mission replaces the plain copy of the sample mission.
  for (auto it = out->begin(); it != out->end();)
    it = it->name == km::QUICK ? out->erase(it) : it + 1;
  if (!addMission(out, km::QUICK, kit_SampleQuickMission(), error)) return false;
  if (!addMission(out, km::QUICK_DM, small(0, km::DM_TYPES), error)) return false;
  if (!addMission(out, "K03M01.BMS", small(0, 0), error)) return false;
  if (!addMission(out, "K03M02.BMS", small(km::LOCKED, 0), error)) return false;
  if (!addMission(out, "K05M01.BMS", small(0, 0), error)) return false;
  const std::vector<uint32_t> map = picture(km::MAP_W, km::MAP_H, 0xFF306030u, 0xFF405830u);
  // The name comes from the same constant as the quick mission's mapPicture, which keeps picture
  // and mission in step.
  out->push_back({std::string(km::MAP) + ".JPG", kit_EncodeJpeg(map.data(), km::MAP_W, km::MAP_H, 90)});
  KitTga tga;
  tga.width = 96;
  tga.height = 96;
  tga.pixels = picture(96, 96, 0xFF804020u, 0xFF603018u);
  out->push_back({km::PICTURE, kit_EncodeTga(tga)});
  for (int i = 0; i < 2; ++i) {
    KitPffEntry e;
    e.name = km::SPEECH[i];
    // Half periods of 20 and 30 samples make the two recordings differ in pitch.
    if (!speech(20 + 10 * i, &e.data, error)) return false;
    out->push_back(std::move(e));
  }
  return true;
}

// The briefing travels inside the mission itself, so this mission needs no item in the briefing
// tables.
bool kit_SampleMenupathLoose(const std::string& dir, std::string* error) {
  KitBmsMission m = small(0, 0);
  m.briefing = km::LOOSE_BRIEF;
  std::vector<uint8_t> data;
  if (!kit_BmsBuild(m, &data, error)) return false;
  return kit_WriteBytes((std::filesystem::path(dir) / km::LOOSE).string(), data, error);
}

// A group without items here, such as "CABRIEF", gives an empty list, so a caller that appends the
// result adds nothing.
std::vector<KitStrItem> kit_SampleBriefItems(const std::string& group) {
  if (group == "TITLE")
    return {{"K06M01", km::QUICK_TITLE}, {"K03M01", "Ice Station"}, {"K03M02", "Cold Harbour"},
            {"K05M01", "Dust Road"}};
  if (group == "MBBRIEF" || group == "QMBRIEF")
    return {{"K06M01", km::QUICK_BRIEF}, {"K03M01", "Reach the station."}, {"K03M02", "Hold the harbour."},
            {"K05M01", "Follow the road."}};
  return {};
}

std::vector<KitStrGroup> kit_SampleNetErrorGroups() {
  return {{"Generic Error Strings",
           {{"STRE_NOINITPRO", "The network connection could not be started."},
            {"STRE_CANTHOST", "The game could not be hosted."},
            {"STRE_NOCREATEHOST", "The host's player could not be created."}}},
          {"MP Errors",
           {{"CVOLDVERSION", "The server runs an older version of the game."},
            {"CVTIMEOUT", "The server did not answer in time."},
            {"CVNEWVERSION", "The server runs a newer version of the game."},
            {"CVBADBUILD", "The server runs a different build of the game."},
            {"CVBADSPASS", "The squad password is wrong."},
            {"CVBANNED", "You are banned from this server."},
            {"CVCLOSED", "The server is closed to new players."},
            {"CVUNKNOWN", "The server refused the login."},
            {"CVUNKNOWNJOIN", "The game could not be joined."},
            {"CVINCORRECTPW", "The password is wrong."},
            {"CVSERVERFULL", "The server is full."},
            {"CVUNABLETOCREATE", "Your player could not be created on the server."}}}};
}
