// Fuzz target: the mission world file. The whole-file checks, the world fill
// over a set of item definitions (soldiers with AI, markers, a four-team
// item), the header readers' checks and the preview points; then every path
// and record index the loaded world exposes.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/session.h"
#include "platform/plat.h"
#include "tools/kit/items.h"
#include "world/ai.h"
#include "world/dcb.h"
#include "world/item.h"
#include "world/evt.h"
#include "world/group.h"
#include "world/mission.h"
#include "world/obj.h"
#include "world_fuzz.h"

namespace {

bool items_Ready() {
  static const bool ready = [] {
    setenv("BR2_PLATFORM", "headless", 0);
    std::vector<KitItem> items(6);
    const int32_t ids[] = {1, 5300, 6005, 6006, 6013, 4001};
    for (size_t i = 0; i < items.size(); ++i) {
      items[i].name = "item" + std::to_string(i);
      items[i].id = ids[i];
      items[i].type = "object";
    }
    items[1].attrib = {"aidata"};
    items[4].attrib = {"aidata"};  // marker parameter C in the first-point byte
    items[5].attrib = {"4Team"};
    std::string text;
    for (const std::string& line : kit_ItemsLines(items)) text += line + "\r\n";
    bool ok = false;
    worldfuzz::with_entry("items.def", reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                          [&] { ok = item_LoadDefs("items.def", 0) == 1 && item_Count() == 6; });
    obj_BindItems();
    return ok;
  }();
  return ready;
}

volatile uint32_t g_sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!items_Ready()) return 0;
  session_Reset();
  g_session.multiplayer = size & 1;
  g_session.maxPlayers = int32_t(size % 17);
  g_session.gameType = int32_t(size % 9);
  g_session.numTeams = (size & 2) ? 4 : 2;

  MissionHeader h;
  mission_ParseHeader(data, size, true, &h, nullptr, 0);
  MissionPreviewPoint points[50];
  int32_t sx = 0, sy = 0;
  mission_PreviewPointsMemory(data, size, points, 50, &sx, &sy);

  // Bad files show a box; keep those to a few inputs so the run stays fast.
  MissionLayout layout;
  bool good = mission_Parse(data, size, &h, &layout, nullptr, 0);
  if (good || size % 64 == 0) {
    plat_HeadlessClearBoxes();
    if (mission_LoadWorldMemory(data, size, nullptr)) {
      // Touch every loaded value; the sum wraps (unsigned) since only the
      // reads matter.
      uint32_t sum = 0;
      for (int p = 0; p < MISSION_PATHS; ++p) {
        const MissionPath* path = mission_Path(p);
        for (int i = 0; i < path->count; ++i) sum += uint32_t(dcb_At(DCB_MARKERS, path->points[i])->x);
      }
      const DcbTable tables[] = {DCB_ITEMS, DCB_DECORATIONS, DCB_MARKERS, DCB_ORGANICS};
      for (DcbTable t : tables) {
        for (int32_t i = 0; i < dcb_Count(t); ++i) {
          const DCB* d = dcb_At(t, i);
          if (!d->itemIndex) continue;
          sum += uint32_t(mission_Group(d->group)->speed) + uint32_t(std::strlen(d->name));
          if (d->brain && d->brain->pathMode == 1) {
            const MissionPath* path = mission_Path(d->brain->path);
            if (path->count) sum += uint32_t(dcb_At(DCB_MARKERS, path->points[d->brain->pathPoint])->y);
          }
        }
      }
      g_sink = sum;
      // The mission scripts run over the loaded world: the start events,
      // a few hundred staggered steps with the group recounts, the end.
      mission_InitGroups();
      evt_RunStart();
      for (int32_t tick = 0; tick < 320; ++tick) {
        evt_TickStaggered();
        if (tick % 63 == 62) mission_CountGroups();
      }
      evt_RunEnd();
    }
    mission_ClearWorld();
  }
  return 0;
}
