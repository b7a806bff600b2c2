// Terrain view: the tile cache, the band table, tile building, the column
// set-up and the band loop of the terrain pass, and the per-row far depths.
#include "render/tview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "gfx2d/color.h"
#include "render/tview_internal.h"
#include "render/workers.h"
#include "world/terrain.h"

TViewState g_tview;

namespace {

constexpr int kTileLevels = 6;

struct TileSet {
  uint64_t* level[kTileLevels + 1];  // 1..6
};

TileSet g_sets[2];
int g_setCount = 0;
int g_tileShift = 0;
uint32_t g_built[kTileLevels + 1];
int32_t g_coarseRetry = 8;
bool g_plainColumns = false;

void freeSet(TileSet& s) {
  for (uint64_t*& p : s.level) {
    std::free(p);
    p = nullptr;
  }
}

// A grid of the tile cache. The column marchers step through it a row of
// entries apart, so the grid is asked for large pages where the system has
// them: with 4 KB pages every step would need another page translation.
uint64_t* allocGrid(size_t bytes) {
  constexpr size_t kLarge = size_t(2) << 20;
  const size_t rounded = (bytes + kLarge - 1) / kLarge * kLarge;
  void* p = std::aligned_alloc(kLarge, rounded);
  if (!p) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(p, rounded, MADV_HUGEPAGE);
#endif
  return static_cast<uint64_t*>(p);
}

int32_t clampDistance(int64_t v) { return int32_t(std::min<int64_t>(v, 0x7FFF0000)); }

// Rotates a camera-space vector (forward, left, up; Q22 or any scale) by the
// view's pitch and yaw into world x, y, z.
void rotate(const ViewRecord* v, int64_t f, int64_t l, int64_t u, int64_t* x, int64_t* y, int64_t* z) {
  const int64_t a = (f * v->cosPitch - u * v->sinPitch) >> 22;
  *z = (f * v->sinPitch + u * v->cosPitch) >> 22;
  *x = (a * v->cosYaw - l * v->sinYaw) >> 22;
  *y = (a * v->sinYaw + l * v->cosYaw) >> 22;
}

// The coarse maps the column routines skip over (level 0 for the near
// bands' short skips within one cell per axis): level L of the height
// pyramid widened to the highest sample of the 3 x 3 cells from (X, Y), so
// that a coarse step that stays inside two cells per axis, started from the
// lower of its cells, sees every sample it passes (tile samples interpolate
// towards the next corner). Level 10 is one sample, the highest of all.
void buildCoarse(const TerrainState* t) {
  g_tview.coarseFor = t->height[0];
  uint16_t top = 0;
  for (int L = 0; L <= 10; L++) {
    const int n = L < 10 ? TERR_SIZE >> L : 1;
    g_tview.coarse[L].assign(size_t(n) * n, 0);
    if (L == 10) {
      g_tview.coarse[L][0] = top;
      break;
    }
    const uint16_t* src = t->height[L];
    // The highest of three along each row, then of three of those down; the
    // rows of each pass are split between the drawing threads.
    std::vector<uint16_t> rows(size_t(n) * n);
    workers_Pieces(n, 32, [&](int begin, int end) {
      for (int y = begin; y < end; y++) {
        const uint16_t* in = src + size_t(y) * n;
        uint16_t* out = rows.data() + size_t(y) * n;
        for (int x = 0; x < n; x++)
          out[x] = std::max({in[x], in[(x + 1) & (n - 1)], in[(x + 2) & (n - 1)]});
      }
    });
    uint16_t* dst = g_tview.coarse[L].data();
    workers_Pieces(n, 32, [&](int begin, int end) {
      for (int y = begin; y < end; y++) {
        const uint16_t* r0 = rows.data() + size_t(y) * n;
        const uint16_t* r1 = rows.data() + size_t((y + 1) & (n - 1)) * n;
        const uint16_t* r2 = rows.data() + size_t((y + 2) & (n - 1)) * n;
        for (int x = 0; x < n; x++) dst[size_t(y) * n + x] = std::max({r0[x], r1[x], r2[x]});
      }
    });
    if (L == 9) top = *std::max_element(src, src + size_t(n) * n);
  }
  // Cover detail (up to 255 x 0x4000) and the tag bits of a tile height rise
  // above the interpolated ground: the comparison is widened by both.
  int maxD = 0;
  for (int k = 0; k < TERR_DETAIL_LEVELS; k++) {
    if (!t->detailD[k]) continue;
    const size_t count = size_t(t->typeCount) << (2 * k);
    for (size_t i = 0; i < count; i++) maxD = std::max<int>(maxD, t->detailD[k][i]);
  }
  g_tview.coarseMargin = int64_t(maxD) * 0x4000 + 0x10000;
}

}  // namespace

// ---------------------------------------------------------------- tiles

int tview_AllocTiles(int t, int twoSets) {
  tview_FreeTiles();
  if (t != 8 && t != 9) t = 8;
  const size_t entries = size_t(1) << (2 * t);
  const int sets = twoSets ? 2 : 1;
  for (int s = 0; s < sets; s++)
    for (int a = 1; a <= kTileLevels; a++) {
      g_sets[s].level[a] = allocGrid(entries * sizeof(uint64_t));
      if (!g_sets[s].level[a]) {
        tview_FreeTiles();
        return 0;
      }
    }
  g_setCount = sets;
  g_tileShift = t;
  tview_ClearTiles();
  return 1;
}

void tview_FreeTiles() {
  for (TileSet& s : g_sets) freeSet(s);
  g_setCount = 0;
  g_tileShift = 0;
}

void tview_ClearTiles() {
  const size_t entries = g_tileShift ? size_t(1) << (2 * g_tileShift) : 0;
  for (int s = 0; s < g_setCount; s++)
    for (int a = 1; a <= kTileLevels; a++)
      if (g_sets[s].level[a]) std::memset(g_sets[s].level[a], 0xFF, entries * sizeof(uint64_t));
  g_tview.coarseFor = nullptr;  // the terrain or its colours changed
}

void tview_InvalidateTiles() { tview_ClearTiles(); }
void tview_AdjustPalette() { tview_GammaMaps(); }
void tview_SetupWater() { tview_InitWater(); }

uint64_t* tview_Tiles(int level) {
  if (level < 1 || level > kTileLevels || g_setCount == 0) return nullptr;
  return g_sets[0].level[level];
}
int tview_TileShift() { return g_tileShift; }
uint32_t tview_TilesBuilt(int level) { return level >= 1 && level <= kTileLevels ? g_built[level] : 0; }
void tview_SetCoarseRetry(int32_t retry) { g_coarseRetry = std::max<int32_t>(0, retry); }
void tview_SetPlainColumns(int on) { g_plainColumns = on != 0; }

void tview_BuildTile(int a, uint32_t x, uint32_t y) { tview_BuildTileCounted(a, x, y, nullptr); }

void tview_BuildTileCounted(int a, uint32_t x, uint32_t y, uint32_t* counts) {
  const TerrainState* ts = terr_State();
  uint64_t* grid = tview_Tiles(a);
  if (!ts->loaded || !grid) return;
  const int t = g_tileShift, n = 1 << a;
  const uint32_t cx = x >> 22, cy = y >> 22;
  const uint32_t tag = ((y >> (22 + t - a)) << 8) + (x >> (22 + t - a));
  const uint32_t cxs[4] = {cx, (cx + 1) & TERR_MASK, cx, (cx + 1) & TERR_MASK};
  const uint32_t cys[4] = {cy, cy, (cy + 1) & TERR_MASK, (cy + 1) & TERR_MASK};
  int32_t h[4];
  uint32_t c[4];
  for (int k = 0; k < 4; k++) {
    const size_t i = size_t(cys[k]) * TERR_SIZE + cxs[k];
    const int type = ts->detailMap[i] < ts->typeCount ? ts->detailMap[i] : 0;
    const int d0 = ts->detailD[0] ? ts->detailD[0][type] : 0;
    h[k] = (int32_t(ts->height[0][i]) - 2 * d0) * (1 << 13);
    c[k] = ts->color[0][i];
  }
  const size_t base = size_t(cy) * TERR_SIZE + cx;
  const int type = ts->detailMap[base] < ts->typeCount ? ts->detailMap[base] : 0;
  const uint8_t* dD = ts->detailD[a] ? ts->detailD[a] + (size_t(type) << (2 * a)) : nullptr;
  const uint8_t* dA = ts->detailA[a] ? ts->detailA[a] + (size_t(type) << (2 * a)) : nullptr;
  const uint32_t* dC = ts->detailC[a] ? ts->detailC[a] + (size_t(type) << (2 * a)) : nullptr;

  // Heights: down both edges, then across each row, at the sample centres.
  int32_t left[64], right[64];
  auto edge = [&](int32_t s, int32_t e, int32_t* out) {
    const int32_t step = (e - s) >> a;
    for (int k = 0; k < n; k++) out[k] = s + step / 2 + k * step;
  };
  edge(h[0], h[2], left);
  edge(h[1], h[3], right);
  // Colours in 8.6 per byte, starting exactly at the corners.
  int32_t cl[64][3], cr[64][3];
  auto cedge = [&](uint32_t s, uint32_t e, int32_t (*out)[3]) {
    for (int b = 0; b < 3; b++) {
      const int32_t sv = int32_t(((s >> (16 - 8 * b)) & 0xFF) * 257) >> 2;
      const int32_t ev = int32_t(((e >> (16 - 8 * b)) & 0xFF) * 257) >> 2;
      const int32_t step = (ev - sv + (1 << (a - 1))) >> a;
      for (int k = 0; k < n; k++) out[k][b] = sv + k * step;
    }
  };
  cedge(c[0], c[2], cl);
  cedge(c[1], c[3], cr);

  const int win = 1 << (t - a);
  const uint32_t row0 = (cy & uint32_t(win - 1)) << a, col0 = (cx & uint32_t(win - 1)) << a;
  const uint32_t mask = (1u << t) - 1;
  for (int r = 0; r < n; r++) {
    const int32_t hs = (right[r] - left[r]) >> a;
    int32_t cs[3];
    for (int b = 0; b < 3; b++) cs[b] = (cr[r][b] - cl[r][b] + (1 << (a - 1))) >> a;
    uint64_t* out = grid + size_t((row0 + r) & mask) * (size_t(1) << t) + col0;
    for (int k = 0; k < n; k++) {
      const int j = r * n + k;
      int32_t hv = left[r] + hs / 2 + k * hs;
      if (dD) hv += int32_t(dD[j]) * 0x4000;
      const int A = dA ? dA[j] : 0;
      const uint32_t D = dC ? dC[j] : 0;
      const uint32_t eA = (uint32_t(255 - A) * 257) >> 4;
      uint32_t colour = 0;
      for (int b = 0; b < 3; b++) {
        const int32_t v = (cl[r][b] + k * cs[b]) >> 6;
        const uint32_t byte = uint32_t(std::clamp(v, 0, 255));
        const uint32_t e = (byte * 257) >> 4;
        const uint32_t dbyte = (D >> (16 - 8 * b)) & 0xFF;
        const uint32_t o = std::min<uint32_t>(255, ((e * eA) >> 16) + dbyte);
        colour |= o << (16 - 8 * b);
      }
      uint32_t hd = (uint32_t(hv) & 0xFFFF0000u) | tag;
      // The last corner's window of level 6 has the cleared tag 0xFFFF: a
      // sample just below zero there would read as cleared and be rebuilt for
      // ever, so it is kept one height step lower.
      if (hd == 0xFFFFFFFFu) hd = 0xFFFEFFFFu;
      tview_StoreEntry(out + k, uint64_t(hd) | uint64_t(colour) << 32);
    }
  }
  (counts ? counts : g_built)[a]++;
}

// ---------------------------------------------------------------- colours

void tview_GammaMaps() {
  TerrColourMaps m;
  if (!terr_ColourMaps(&m)) return;
  for (int k = 0; k < TERR_HEIGHT_LEVELS; k++)
    if (m.color[k]) color_AdjustPixels(m.color[k], 0x100000 >> (2 * k));
  for (int k = 0; k < TERR_DETAIL_LEVELS; k++)
    if (m.detailC[k])
      for (size_t i = 0; i < (size_t(m.typeCount) << (2 * k)); i++) color_AdjustPixel(&m.detailC[k][i]);
  for (int i = 0; i < 256; i++) color_AdjustPixel(&m.waterPalette[i]);
  g_tview.underwater = m.waterPalette[255];
}

uint32_t tview_UnderwaterColour() {
  const TerrainState* t = terr_State();
  return g_tview.underwater ? g_tview.underwater : (t->loaded ? t->waterPalette[255] : 0);
}

// ---------------------------------------------------------------- bands

namespace {

void setupBands() {
  TViewState& s = g_tview;
  const ViewRecord* v = s.view;
  const int32_t turb = std::clamp(terr_State()->def.turbidity[2], 0, 22);
  if (turb != s.rippleShift || !s.rippleBuilt) tview_BuildRipple(turb);
  if (s.bandsFor.width == v->viewWidth && s.bandsFor.fov == v->fov && s.bandsFor.nearDetail == s.nearDetail &&
      s.bandsFor.farDetail == s.farDetail && s.bandsFor.nearBands == s.nearBands && s.bandsFor.x0 == v->clipX0 &&
      s.bandsFor.y0 == v->clipY0 && s.bandsFor.y1 == v->clipY1 && s.bandsFor.centreY == v->centreY &&
      s.bandsFor.focal == v->focal)
    return;
  s.bandsFor = {v->viewWidth, v->fov, s.nearDetail, s.farDetail, s.nearBands, v->clipX0, v->clipY0, v->clipY1,
                v->centreY, v->focal};
  s.bandSetups++;
  std::memset(s.bands, 0, sizeof s.bands);
  const int N = s.nearBands;
  const int64_t focal = v->focal;
  const int64_t nd = std::max<int32_t>(s.nearDetail, 1), fd = std::max<int32_t>(s.farDetail, 1);
  int b = 0;
  for (int n = N; n >= 1; n--, b++) {
    s.bands[b].nearFlag = 1;
    s.bands[b].level = n;
    s.bands[b].step = 0x10000 >> n;
    s.bands[b].endDistance = clampDistance((focal << (32 - n)) / nd);
  }
  for (int i = 0; i < TVIEW_FAR_BANDS; i++, b++) {
    s.bands[b].nearFlag = 0;
    s.bands[b].level = i;
    s.bands[b].step = 52429 << i;
    s.bands[b].endDistance = clampDistance((focal << (32 + i)) / fd);
  }
  s.bandCount = b;
  for (int k = 0; k < b; k++)
    s.bands[k].ratio = k + 1 < b ? int32_t((int64_t(s.bands[k + 1].step) << 16) / s.bands[k].step) : 0;
  // Row directions of the rows' left ends, normalised, Q22.
  for (int k = 0; k < VIEW_MAX_ROWS; k++) {
    const double f = double(v->focal), l = double(v->centreX - v->clipX0), u = double(v->centreY - k) + 0.5;
    const double len = std::sqrt(f * f + l * l + u * u);
    s.rowDir[k][0] = int32_t(std::lround(f / len * 4194304.0));
    s.rowDir[k][1] = int32_t(std::lround(l / len * 4194304.0));
    s.rowDir[k][2] = int32_t(std::lround(u / len * 4194304.0));
  }
  for (int k = 0; k < VIEW_MAX_ROWS; k++)
    if (k < v->clipY0 || k > v->clipY1) s.farDepth[k] = 0;
  for (int m = 1; m < 256; m++) s.halfRecip[m] = (0x10000 / m) >> 1;
  const int pairs = (v->clipX1 - v->clipX0) / 2 + 1;
  for (int j = 0; j < pairs; j++) {
    const double dx = double(v->centreX - (v->clipX0 + 2 * j)) / double(v->focal);
    s.columns[j].cosine = int32_t(65536.0 / std::sqrt(dx * dx + 1.0));
  }
}

}  // namespace

void tview_BeginView(int32_t flags, int32_t nearDetail, int32_t farDetail, int32_t, const ViewRecord* view,
                     uint32_t tick, int32_t nearBands) {
  TViewState& s = g_tview;
  s.view = view && view->usable ? view : nullptr;
  s.flags = flags;
  s.tick = tick;
  s.nearDetail = nearDetail;
  s.farDetail = farDetail;
  s.nearBands = nearBands == 4 ? 4 : 6;
  std::memset(g_built, 0, sizeof g_built);
  s.horizon = -1;
  s.bandsDrawn = 0;
  if (!s.view) return;
  const int pairs = (view->clipX1 - view->clipX0) / 2 + 1;
  for (int j = 0; j < pairs; j++) s.columns[j].offset = view->clipY1 * view->pitchPixels + view->clipX0 + 2 * j;
  setupBands();
  int32_t fog = 0;
  terr_GetFog(&fog, nullptr);
  s.fogLevel = std::clamp(fog, 0, TVIEW_MAX_FOG);
}

const TerrainBand* tview_Bands() { return g_tview.bands; }
int tview_BandCount() { return g_tview.bandCount; }
int tview_BandsDrawn() { return g_tview.bandsDrawn; }
const int32_t* tview_FarDepth() { return g_tview.farDepth; }
int32_t tview_BandSetups() { return g_tview.bandSetups; }

void tview_SetupColumns() {
  TViewState& s = g_tview;
  const ViewRecord* v = s.view;
  const int N = s.nearBands;
  const int pairs = (v->clipX1 - v->clipX0) / 2 + 1;
  const int64_t one = int64_t(1) << 30;  // extra precision, shifted down at the end
  const int64_t focal = v->focal;
  const int64_t u = (int64_t(v->centreY - v->clipY1) * one) / focal;
  const uint32_t px = uint32_t(v->x) << 6, py = uint32_t(v->y) << 6;
  const int64_t pz = int64_t(v->z) * 64;
  const int sh = 8 + N;
  for (int j = 0; j < pairs; j++) {
    TerrainColumn& c = s.columns[j];
    const int64_t l = (int64_t(v->centreX - (v->clipX0 + 2 * j)) * one) / focal;
    int64_t x, y, z;
    rotate(v, one, l, u, &x, &y, &z);
    c.stepX = x >> sh;
    c.stepY = y >> sh;
    c.stepH = z >> sh;
    c.x = px;
    c.y = py;
    c.height = pz;
    c.distance = 0;
    c.done = 0;
    c.accX = c.accY = c.accH = 0;
    c.offset = v->clipY1 * v->pitchPixels + v->clipX0 + 2 * j;
  }
  int64_t x, y, z;
  rotate(v, 0, 0, one / focal, &x, &y, &z);
  s.rowX = x >> sh;
  s.rowY = y >> sh;
  s.rowH = z >> sh;
}

namespace {

// The lowest row some column of [first, first + count) has not drawn yet,
// plus one (the clip top when all of them are finished).
int32_t completeRow(int first, int count) {
  const TViewState& s = g_tview;
  const ViewRecord* v = s.view;
  int32_t row = v->clipY0;
  for (int j = first; j < first + count; j++) {
    if (s.columns[j].done) continue;
    row = std::max(row, s.columns[j].offset / v->pitchPixels + 1);
  }
  return row;
}

void markStops(int first, int count) {
  const TViewState& s = g_tview;
  const ViewRecord* v = s.view;
  for (int j = first; j < first + count; j++) {
    const TerrainColumn& c = s.columns[j];
    if (c.done) continue;
    const int x = c.offset % v->pitchPixels;
    v->pixels[c.offset] = 0xFFFFFF;
    if (x + 1 <= v->clipX1) v->pixels[c.offset + 1] = 0xFFFFFF;
  }
}

void clearTerrainRows() {
  const TViewState& s = g_tview;
  const ViewRecord* v = s.view;
  const int32_t from = std::max(s.horizon >= 0 ? s.horizon : v->clipY0, v->clipY0);
  for (int r = from; r <= v->clipY1; r++) {
    tview_Fill32(reinterpret_cast<uint32_t*>(v->depthRows[r] + v->clipX0), v->clipX1 - v->clipX0 + 1, 0x7FFFFFFFu);
    tview_Fill32(v->colourRows[r] + v->clipX0, v->clipX1 - v->clipX0 + 1, 0x000000FFu);
  }
}

// What the band loop over one range of column pairs leaves: the bands it
// drew and, per band, the lowest row its columns left undrawn plus one.
struct RangeResult {
  int drawn;
  int32_t completeRow[TVIEW_MAX_BANDS];
};

// The band loop over column pairs [first, first + count). Column pairs never
// touch each other's pixels or state, and every band's step, row change and
// end are the same for each range, so the ranges may run in any order or at
// once; the range stops when its own columns are all done.
void marchRange(const TerrainColumnParams& base, int first, int count, uint32_t* built, RangeResult* out) {
  TViewState& s = g_tview;
  const TerrainState* ts = terr_State();
  TerrainColumnParams p = base;
  p.columns = s.columns + first;
  p.count = count;
  p.built = built;
  const int64_t fogDist = s.fogLevel ? int64_t(1) << (s.fogLevel + 16) : 0;
  int drawn = 0;
  bool stop = false;
  const int N = s.nearBands;
  for (int b = 0; b < N && !stop; b++) {
    const TerrainBand& band = s.bands[b];
    p.level = band.level;
    p.tiles = tview_Tiles(band.level);
    p.coarse = s.coarse[1].data();
    p.fineCoarse = s.coarse[0].data();
    p.sampleShift = band.level + 1;
    p.coarseShift = 9;
    p.step = band.step;
    p.endDistance = band.endDistance;
    p.ratio = band.ratio;
    (g_plainColumns ? tview_NearColumnsPlain : tview_NearColumns)(&p);
    out->completeRow[drawn++] = completeRow(first, count);
    if (s.flags & TVIEW_DEBUG_STOPS) markStops(first, count);
    if (p.allDone || (fogDist && band.endDistance > fogDist)) stop = true;
  }
  if (!stop) {
    for (int j = first; j < first + count; j++) {
      const TerrainColumn& c = s.columns[j];
      s.columns[j].prevColour = ts->color[0][size_t(c.y >> 22) * TERR_SIZE + (c.x >> 22)];
    }
    for (int i = 0; i < TVIEW_FAR_BANDS; i++) {
      const TerrainBand& band = s.bands[N + i];
      p.level = i;
      p.farHeight = ts->height[i];
      p.farColour = ts->color[i];
      p.coarse = s.coarse[i + 2].data();
      p.fineCoarse = nullptr;
      p.sampleShift = 2;
      p.coarseShift = 8 - i;
      p.step = band.step;
      p.endDistance = band.endDistance;
      p.ratio = band.ratio;
      (g_plainColumns ? tview_FarColumnsPlain : tview_FarColumns)(&p);
      out->completeRow[drawn++] = completeRow(first, count);
      if (s.flags & TVIEW_DEBUG_STOPS) markStops(first, count);
      if (p.allDone || (fogDist && band.endDistance > fogDist)) break;
    }
  }
  out->drawn = drawn;
}

// Ranges start on cache lines of the frame where they can: two threads
// writing the two ends of one line in every row pass it back and forth
// between their caches. A line holds 8 pairs; the phase is the first pair
// that starts a colour line in every row (rows a whole number of lines
// long), or -1 when there is none.
int linePhase(const ViewRecord* v) {
  const uintptr_t c = reinterpret_cast<uintptr_t>(v->pixels + v->clipX0);
  if (v->rowPitch % 64 != 0) return -1;
  return int(((64 - c % 64) % 64 + 7) / 8 % 8);
}

// Pair boundary k moved to the nearest line start (0 and pairs stay).
int onLine(int k, int phase, int pairs) {
  if (phase < 0 || k <= 0 || k >= pairs) return k;
  const int below = k - ((k - phase) % 8 + 8) % 8;
  return std::clamp(k - below < 4 ? below : below + 8, 0, pairs);
}

// Column pairs per task at the least: smaller ranges cost more in hand-over
// than they gain in balance.
constexpr int kMinPairsPerTask = 4;
constexpr int kTasksPerThread = 4;
constexpr int kMaxTasks = 256;

}  // namespace

void tview_DrawTerrain() {
  TViewState& s = g_tview;
  const ViewRecord* v = s.view;
  const TerrainState* ts = terr_State();
  if (!v) return;
  if (s.flags & TVIEW_DEBUG_NO_TERRAIN) {
    clearTerrainRows();
    s.bandsDrawn = 0;
    for (int b = 0; b < s.bandCount; b++) s.bands[b].completeRow = v->clipY0;
    tview_FillFarZ();
    return;
  }
  if (!ts->loaded || !tview_Tiles(1)) {
    s.bandsDrawn = 0;
    for (int b = 0; b < s.bandCount; b++) s.bands[b].completeRow = v->clipY0;
    tview_FillFarZ();
    return;
  }
  if (s.coarseFor != ts->height[0]) buildCoarse(ts);
  tview_SetupColumns();
  const int pairs = (v->clipX1 - v->clipX0) / 2 + 1;
  TerrainColumnParams p{};
  p.tileShift = g_tileShift;
  p.colourRow0 = v->pixels;
  p.depthRow0 = v->depth;
  p.pitch = v->pitchPixels;
  p.topOffset = v->clipY0 * v->pitchPixels;
  p.lastX = v->clipX1;
  p.rowX = s.rowX;
  p.rowY = s.rowY;
  p.rowH = s.rowH;
  p.retry = g_coarseRetry;
  p.margin = s.coarseMargin;

  // The plain marchers are the single-thread reference: they run in one task,
  // on this thread (they read a tile back after building it unchecked).
  const int threads = workers_Count();
  const int tasks =
      g_plainColumns ? 1 : std::clamp(std::min(threads * kTasksPerThread, pairs / kMinPairsPerTask), 1, kMaxTasks);
  static RangeResult results[kMaxTasks];
  // Tiles built per thread, a cache line each.
  struct alignas(64) Built {
    uint32_t level[kTileLevels + 1];
  };
  static Built built[64];
  for (int w = 0; w < std::min(threads, 64); w++) built[w] = Built{};
  const int phase = linePhase(v);
  workers_For(tasks, [&](int task, int worker) {
    int first, end;
    workers_Piece(pairs, tasks, task, &first, &end);
    first = onLine(first, phase, pairs);
    end = onLine(end, phase, pairs);
    if (first >= end) {
      results[task].drawn = 0;
      return;
    }
    marchRange(p, first, end - first, built[worker].level, &results[task]);
  });

  // Each band's row is the lowest over all ranges; the loop ran as far as the
  // range that went furthest.
  int drawn = 0;
  for (int k = 0; k < tasks; k++) drawn = std::max(drawn, results[k].drawn);
  for (int b = 0; b < drawn; b++) {
    int32_t row = v->clipY0;
    for (int k = 0; k < tasks; k++)
      if (b < results[k].drawn) row = std::max(row, results[k].completeRow[b]);
    s.bands[b].completeRow = row;
  }
  for (int w = 0; w < std::min(threads, 64); w++)
    for (int a = 1; a <= kTileLevels; a++) g_built[a] += built[w].level[a];
  s.bandsDrawn = drawn;
  for (int b = drawn; b < s.bandCount; b++) s.bands[b].completeRow = v->clipY0;
  tview_FillFarZ();
}

void tview_FillFarZ() {
  TViewState& s = g_tview;
  const ViewRecord* v = s.view;
  if (!v) return;
  int32_t row = v->clipY1;
  for (int b = 0; b < s.bandsDrawn; b++)
    for (; row >= s.bands[b].completeRow && row >= v->clipY0; row--) s.farDepth[row] = s.bands[b].endDistance;
  for (; row >= v->clipY0; row--) s.farDepth[row] = TVIEW_FAR_DEFAULT;
}
