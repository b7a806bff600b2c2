// State shared by the terrain view's source files.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "render/tview.h"

// Fog levels above this would shift past 31 bits or overflow a reach.
constexpr int32_t TVIEW_MAX_FOG = 14;

struct TViewBandKey {
  int32_t width, fov, nearDetail, farDetail, nearBands, x0, y0, y1, centreY, focal;
};

struct TViewState {
  const ViewRecord* view;
  int32_t flags;
  uint32_t tick;
  int32_t nearDetail, farDetail, nearBands;
  int32_t fogLevel;
  TViewBandKey bandsFor;
  int32_t bandSetups;
  TerrainBand bands[TVIEW_MAX_BANDS];
  int bandCount, bandsDrawn;
  TerrainColumn columns[TVIEW_MAX_PAIRS];
  int64_t rowX, rowY, rowH;
  int32_t farDepth[VIEW_MAX_ROWS];
  int32_t rowDir[VIEW_MAX_ROWS][3];
  int32_t halfRecip[256];
  // Sky.
  int32_t horizon;
  uint8_t gradient[VIEW_MAX_ROWS];
  // Ripple.
  int32_t rippleShift;
  int rippleBuilt;
  int32_t ripple[1280];
  uint32_t underwater;
  // Coarse maps, levels 0..10, and the terrain they were built for.
  std::vector<uint16_t> coarse[11];
  const uint16_t* coarseFor;
  int64_t coarseMargin;
};

extern TViewState g_tview;

void tview_BuildRipple(int32_t shift);
// n copies of a 32-bit value, 16 bytes a store where it can.
void tview_Fill32(uint32_t* dst, int n, uint32_t value);

// Tile cache entries are read and built by several drawing threads at once.
// An entry carries its own tag and its built value is a function of the
// level and map cell alone, so concurrent builders store the same values; a
// reader takes the whole entry in one load and checks the tag of that load.
inline uint64_t tview_LoadEntry(const uint64_t* e) {
  return std::atomic_ref<uint64_t>(*const_cast<uint64_t*>(e)).load(std::memory_order_relaxed);
}
inline void tview_StoreEntry(uint64_t* e, uint64_t v) {
  std::atomic_ref<uint64_t>(*e).store(v, std::memory_order_relaxed);
}
// tview_BuildTile counting into counts[level] (the view's counters: null).
void tview_BuildTileCounted(int level, uint32_t x, uint32_t y, uint32_t* counts);
