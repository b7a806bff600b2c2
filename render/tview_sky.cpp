// Sky and water passes of the terrain view: the horizon and gradient rows,
// the drifting sky plane, and the rippled water plane blended over what lies
// behind it (from above before the translucent polygons, from below after).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/tview.h"
#include "render/tview_internal.h"
#include "render/workers.h"
#include "world/terrain.h"

namespace {

// A row direction (camera space, Q22) rotated by the view's pitch and yaw.
void rowWorld(const ViewRecord* v, int row, int64_t* dx, int64_t* dy, int64_t* j) {
  const int32_t* d = g_tview.rowDir[row];
  const int64_t f = d[0], l = d[1], u = d[2];
  const int64_t a = (f * v->cosPitch - u * v->sinPitch) >> 22;
  *j = (f * v->sinPitch + u * v->cosPitch) >> 22;
  *dx = (a * v->cosYaw - l * v->sinYaw) >> 22;
  *dy = (a * v->sinYaw + l * v->cosYaw) >> 22;
}

void fillRow(const ViewRecord* v, int row, uint32_t colour) {
  tview_Fill32(v->colourRows[row] + v->clipX0, v->clipX1 - v->clipX0 + 1, colour);
}

// Rows of a sky or water pass per drawing task at the least.
constexpr int kRowsPerTask = 16;

// Sky depth over rows from..to of the clip rectangle, split between the
// drawing threads (under fog it is the whole sky pass: the whole view).
void skyDepth(const ViewRecord* v, int from, int to) {
  const int n = v->clipX1 - v->clipX0 + 1;
  workers_Pieces(to - from + 1, kRowsPerTask, [&](int begin, int end) {
    for (int r = from + begin; r < from + end; r++)
      tview_Fill32(reinterpret_cast<uint32_t*>(v->depthRows[r] + v->clipX0), n, uint32_t(TVIEW_SKY_DEPTH));
  });
}

// One sky row: the gradient colour alone when flat or looking level, else
// the sky plane over it.
void skyRow(const ViewRecord* v, const TerrainState* ts, int r, bool flat, int count) {
  const TViewState& s = g_tview;
  const uint32_t grad = ts->loaded ? ts->skyGradient[s.gradient[r]] : 0;
  if (flat) {
    fillRow(v, r, grad);
    return;
  }
  int64_t dx, dy, J;
  rowWorld(v, r, &dx, &dy, &J);
  if (J <= 256) {
    fillRow(v, r, grad);
    return;
  }
  const int64_t T = ((int64_t(ts->def.sky_height) * 65536 - v->z) * 65536) / (J >> 6);
  const uint64_t drift = uint64_t(s.tick) * 8192u;
  const uint32_t u = uint32_t((uint64_t(int64_t(v->x)) + drift + uint64_t((T * dx) >> 22)) >> 3);
  const uint32_t vv = uint32_t((uint64_t(int64_t(v->y)) + drift + uint64_t((T * dy) >> 22)) >> 3);
  int64_t len = ((T * s.rowDir[r][0]) >> 22) / v->focal >> 3;
  if (len < 0) len = -len;
  int level = 0;
  while (len > 0x10000 && level < 8) {
    len >>= 1;
    level++;
  }
  const int64_t du = (len * v->sinYaw) >> 22, dv = -((len * v->cosYaw) >> 22);
  tview_SkyRow(ts->sky[level], v->colourRows[r] + v->clipX0, grad, ts->zenithColor, u >> level, vv >> level,
               int32_t(du * 2), int32_t(dv * 2), 9 - level, count);
}

}  // namespace

void tview_Fill32(uint32_t* dst, int n, uint32_t value) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(int32_t(value));
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
#endif
  for (; i < n; i++) dst[i] = value;
}

void tview_BuildRipple(int32_t shift) {
  TViewState& s = g_tview;
  s.rippleShift = shift;
  s.rippleBuilt = 1;
  const double amp = std::ldexp(1.0, 22 - shift);
  for (int i = 0; i < 1280; i++) s.ripple[i] = int32_t(std::lround(std::sin(6.283185307179586 * i / 1024.0) * amp));
}

const int32_t* tview_RippleTable() {
  if (!g_tview.rippleBuilt) tview_BuildRipple(4);
  return g_tview.ripple;
}

int32_t tview_Horizon() {
  TViewState& s = g_tview;
  const ViewRecord* v = s.view;
  const TerrainState* ts = terr_State();
  if (!v) return -1;
  const double deg = double(int32_t(v->pitch)) * 360.0 / 4294967296.0;
  if (deg < -45.0) return -1;
  int64_t row;
  if (deg >= 89.0) row = int64_t(v->centreY) + 2048;
  else row = int64_t(v->centreY) + int64_t(std::floor(std::tan(deg * 0.017453292519943295) * v->focal)) + 5;
  if (row < 0) return -1;
  if (row > 0x7FFFFFF) row = 0x7FFFFFF;
  const int32_t h = int32_t(row);
  // Gradient indices from the horizon row upwards.
  const int64_t horizon = ts->loaded ? ts->def.horizon : 0x10000;
  const int64_t b = (int64_t(10) * v->fov * horizon) / std::max(v->viewWidth, 1);
  int64_t idx = 0;
  for (int64_t r = h; r >= v->clipY0; r--, idx += b) {
    if (r > v->clipY1) continue;
    s.gradient[r] = uint8_t(std::min<int64_t>(idx >> 16, 255));
  }
  skyDepth(v, v->clipY0, std::min(h, v->clipY1));
  return h;
}

int32_t tview_HorizonRow() { return g_tview.horizon; }

void tview_DrawSky() {
  TViewState& s = g_tview;
  const ViewRecord* v = s.view;
  const TerrainState* ts = terr_State();
  if (!v) return;
  if (s.fogLevel) {
    s.horizon = tview_Horizon();  // sets the depth of the rows down to the horizon
    skyDepth(v, s.horizon < 0 ? v->clipY0 : std::max(v->clipY0, s.horizon + 1), v->clipY1);
    return;
  }
  s.horizon = tview_Horizon();
  if (s.horizon < 0) return;
  const int32_t last = std::min(s.horizon, v->clipY1);
  const bool flat = (s.flags & TVIEW_DEBUG_FLAT_SKY) || !ts->loaded || !ts->sky[0];
  const int count = v->clipX1 - v->clipX0 + 1;
  // Each row stands alone: the rows are split between the drawing threads.
  workers_Pieces(last - v->clipY0 + 1, kRowsPerTask, [&](int begin, int end) {
    for (int r = v->clipY0 + begin; r < v->clipY0 + end; r++) skyRow(v, ts, r, flat, count);
  });
}

void tview_DrawWater(int pass) {
  TViewState& s = g_tview;
  const ViewRecord* v = s.view;
  const TerrainState* ts = terr_State();
  if (!v || !ts->loaded || ts->def.water_height == 0 || !ts->water[0]) return;
  const int32_t wh = ts->def.water_height;
  int from, to, dir;
  if (pass == 0) {
    if (v->z <= wh) return;
    if (s.horizon >= 0 && s.horizon >= v->clipY1) return;
    from = v->clipY1;
    to = s.horizon < 0 || s.horizon < v->clipY0 ? v->clipY0 : s.horizon + 1;
    dir = -1;
  } else {
    if (v->z > wh) return;
    from = v->clipY0;
    to = v->clipY1;
    dir = 1;
  }
  const uint32_t phase = s.tick << std::clamp(ts->def.turbidity[0], 0, 31);
  const int64_t zdiff = int64_t(v->z) - wh;
  // The rows to draw and their texel steps, in the pass's order up to the
  // first row that ends it; then the rows, which stand alone, are drawn by
  // the drawing threads.
  static TViewWaterLine jobs[VIEW_MAX_ROWS];
  static int jobRows[VIEW_MAX_ROWS];
  static uint64_t pairs[256];
  tview_WaterPairs(ts->waterPalette, pairs);
  TViewWaterLine line{};
  line.palette = ts->waterPalette;
  line.pairs = pairs;
  line.ripple = tview_RippleTable();
  line.phase = phase;
  int jobCount = 0;
  for (int r = from; dir < 0 ? r >= to : r <= to; r += dir) {
    int64_t dx, dy, J;
    rowWorld(v, r, &dx, &dy, &J);
    if (std::llabs(J) <= 256) break;
    const int64_t T = (zdiff * 65536) / (J >> 6);
    if (T >= 0) continue;
    const int64_t aT = -T;
    const int64_t M = (aT * s.rowDir[r][0]) >> 22;
    if (M >= 0x7FF0000) break;
    if (pass == 0 && M > s.farDepth[r]) continue;
    line.depth = int32_t(M);
    line.u = uint32_t(uint64_t(int64_t(v->x) + ((aT * dx) >> 22)) << 4);
    line.v = uint32_t(uint64_t(int64_t(v->y) + ((aT * dy) >> 22)) << 4);
    int64_t sl = (M / v->focal) << 4;
    line.du = (sl * v->sinYaw) >> 22;
    line.dv = -((sl * v->cosYaw) >> 22);
    int b = 0;
    while (sl > 0x10000 && b < 7) {
      sl >>= 1;
      b++;
    }
    line.level = b;
    line.texels = ts->water[b];
    jobRows[jobCount] = r;
    jobs[jobCount++] = line;
  }
  if (jobCount == 0) return;
  const int count = v->clipX1 - v->clipX0 + 1;
  workers_Pieces(jobCount, kRowsPerTask, [&](int begin, int end) {
    for (int i = begin; i < end; i++) {
      const int r = jobRows[i];
      tview_WaterLine(v->colourRows[r] + v->clipX0, v->depthRows[r] + v->clipX0, jobs[i], count);
    }
  });
}

// No hardware driver exists on this platform: the hardware water waits for it.
void tview_DrawWaterHw(int) {}

void tview_InitWater() {
  const TerrainState* ts = terr_State();
  if (!ts->loaded || ts->def.water_height == 0) return;
  g_tview.underwater = ts->waterPalette[255];
}
