// The decoration grid of the sight pass.
#include "world/objgrid.h"

#include <cstring>

#include "world/dcb.h"
#include "world/los.h"

namespace {

constexpr int kCellShift = 18;  // 4.0
constexpr int kBuckets = 128;
constexpr int kMaxCellsPerObject = 16;
constexpr int32_t kEntries = DCB_MAX_DECORATIONS * kMaxCellsPerObject;
constexpr int64_t kSegmentWiden = 1 << 12;  // 1/16 unit
constexpr int64_t kObjectWiden = 1 << 13;   // 1/8 unit

struct Seen {
  const ModelEntry* model;
  const ModelEntry* husk;
};
// The square a decoration was entered with, about its position.
struct Square {
  int32_t x, y;
  int64_t margin;  // half the side of the square the decoration was entered with; 0 for none
};

// A decoration's entry in a cell: what the gather's first test reads, kept
// with the slot so that a row of cells reads one run of memory.
struct Entry {
  int32_t x, y, margin, slot;
};

// Cells hashed into buckets; each bucket's entries lie together in entry[]
// from start[bucket] to start[bucket + 1], and the buckets of a row of cells
// follow each other.
struct Grid {
  int32_t start[kBuckets * kBuckets + 1];
  Entry entry[kEntries];
  int32_t always[DCB_MAX_DECORATIONS];  // decorations too wide for the cells
  int32_t alwaysCount;
  Seen seen[DCB_MAX_DECORATIONS];
  Square square[DCB_MAX_DECORATIONS];
  uint32_t stamp[DCB_MAX_DECORATIONS];
  uint32_t query;
  int32_t count;
  const LosGeometry* geometry;
  bool valid;
};
Grid g_grid;

int32_t cellOf(int64_t v) { return int32_t(v >> kCellShift); }
int32_t bucket(int32_t cx, int32_t cy) { return (cy & (kBuckets - 1)) * kBuckets + (cx & (kBuckets - 1)); }

// The half-size the pass may see for the object, wrecked or not; 0 when it
// has no model to test either way.
int32_t reachOf(const DCB& o, const LosGeometry* g) {
  int32_t best = 0, h = 0, parts = 0;
  if (g->model(&o, &h, &parts) && h > 0 && parts > 0) best = h;
  if (o.husk) {
    DCB other = o;
    other.flags ^= DCB_F_WRECKED;
    h = parts = 0;
    if (g->model(&other, &h, &parts) && h > 0 && parts > 0 && h > best) best = h;
  }
  return best;
}

struct Cells {
  int32_t x0, x1, y0, y1;
};
Cells cellsOf(const Square& q) {
  return Cells{cellOf(int64_t(q.x) - q.margin), cellOf(int64_t(q.x) + q.margin), cellOf(int64_t(q.y) - q.margin),
               cellOf(int64_t(q.y) + q.margin)};
}
bool fitsCells(const Square& q, const Cells& c) {
  return q.margin <= INT32_MAX && int64_t(c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1) <= kMaxCellsPerObject;
}

// Counts the entries per bucket, then places them (two passes over the same
// cells).
void build(const LosGeometry* g) {
  g_grid.alwaysCount = 0;
  g_grid.count = dcb_Count(DCB_DECORATIONS);
  g_grid.geometry = g;
  std::memset(g_grid.start, 0, sizeof g_grid.start);
  for (int32_t i = 0; i < g_grid.count; i++) {
    const DCB& o = *dcb_At(DCB_DECORATIONS, i);
    g_grid.seen[i] = Seen{o.model, o.husk};
    g_grid.square[i] = Square{o.x, o.y, 0};
    if (o.itemIndex == 0) continue;
    const int64_t h = reachOf(o, g);
    if (h <= 0) continue;
    g_grid.square[i].margin = h + (h >> 3) + kObjectWiden;
    const Cells c = cellsOf(g_grid.square[i]);
    if (!fitsCells(g_grid.square[i], c)) {
      g_grid.always[g_grid.alwaysCount++] = i;
      continue;
    }
    for (int32_t cy = c.y0; cy <= c.y1; cy++)
      for (int32_t cx = c.x0; cx <= c.x1; cx++) g_grid.start[bucket(cx, cy) + 1]++;
  }
  for (int32_t b = 0; b < kBuckets * kBuckets; b++) g_grid.start[b + 1] += g_grid.start[b];
  static int32_t fill[kBuckets * kBuckets];
  std::memcpy(fill, g_grid.start, sizeof fill);
  for (int32_t i = 0; i < g_grid.count; i++) {
    if (g_grid.square[i].margin == 0) continue;
    const Square& q = g_grid.square[i];
    const Cells c = cellsOf(q);
    if (!fitsCells(q, c)) continue;
    for (int32_t cy = c.y0; cy <= c.y1; cy++)
      for (int32_t cx = c.x0; cx <= c.x1; cx++) g_grid.entry[fill[bucket(cx, cy)]++] = Entry{q.x, q.y, int32_t(q.margin), i};
  }
  g_grid.valid = true;
}

}  // namespace

void objgrid_Invalidate() { g_grid.valid = false; }

void objgrid_SlotChanged(const DCB* object) {
  const DCB* first = dcb_Table(DCB_DECORATIONS);
  if (object >= first && object < first + DCB_MAX_DECORATIONS) g_grid.valid = false;
}

bool objgrid_Matches(int32_t slot) {
  if (slot < 0 || slot >= g_grid.count) return false;
  const DCB& o = *dcb_At(DCB_DECORATIONS, slot);
  const Seen& s = g_grid.seen[slot];
  const Square& q = g_grid.square[slot];
  return o.x == q.x && o.y == q.y && o.model == s.model && o.husk == s.husk;
}

int32_t objgrid_Gather(const LosSegment* s, int32_t t0, int32_t t1, bool fresh, const LosGeometry* g, int32_t* out) {
  if (!s || !g || !g->model || !out) return 0;
  if (fresh) {
    if (!g_grid.valid || g_grid.count != dcb_Count(DCB_DECORATIONS) || g_grid.geometry != g) build(g);
    if (++g_grid.query == 0) {
      std::memset(g_grid.stamp, 0, sizeof g_grid.stamp);
      g_grid.query = 1;
    }
  }
  // The piece from t0 to t1, at the points the pass takes (rounded down).
  const int64_t sx = s->start.x, sy = s->start.y;
  const int64_t dx = int64_t(s->end.x) - sx, dy = int64_t(s->end.y) - sy;
  const int64_t ax = sx + ((dx * t0) >> 30), bx = sx + ((dx * t1) >> 30);
  const int64_t ay = sy + ((dy * t0) >> 30), by = sy + ((dy * t1) >> 30);
  const int64_t minX = ax < bx ? ax : bx, maxX = ax < bx ? bx : ax;
  const int64_t minY = ay < by ? ay : by, maxY = ay < by ? by : ay;
  const __int128 lengthSquared = __int128(dx) * dx + __int128(dy) * dy;
  int32_t n = 0;
  // A piece that crosses a decoration's square overlaps it with its box,
  // and its line passes the centre at most the square's half-diagonal away.
  auto take = [&](int64_t x, int64_t y, int64_t margin, int32_t slot) {
    if (x + margin < minX || x - margin > maxX || y + margin < minY || y - margin > maxY) return;
    if (g_grid.stamp[slot] == g_grid.query) return;
    const __int128 cross = __int128(dx) * (y - sy) - __int128(dy) * (x - sx);
    if (cross * cross > 2 * __int128(margin) * margin * lengthSquared) return;
    g_grid.stamp[slot] = g_grid.query;
    out[n++] = slot;
  };
  for (int32_t i = 0; i < g_grid.alwaysCount; i++) {
    const int32_t slot = g_grid.always[i];
    const Square& q = g_grid.square[slot];
    take(q.x, q.y, q.margin, slot);
  }

  // Row by row, the x span of the piece within the row (widened). The x at
  // a row's edge comes from the segment's 16.16 slope, off by at most
  // |dy| / 2^16 + 1.
  const int32_t cy0 = cellOf(minY - kSegmentWiden), cy1 = cellOf(maxY + kSegmentWiden);
  const __int128 slope = dy != 0 ? (__int128(dx) << 16) / dy : 0;
  const int64_t slack = kSegmentWiden + ((dy < 0 ? -dy : dy) >> 16) + 2;
  for (int32_t cy = cy0; cy <= cy1; cy++) {
    int64_t lo = minX, hi = maxX;
    if (dy != 0 && cy1 > cy0) {
      const int64_t rowLo = int64_t(cy) << kCellShift, rowHi = rowLo + (int64_t(1) << kCellShift) - 1;
      const int64_t ya = rowLo - kSegmentWiden > minY ? rowLo - kSegmentWiden : minY;
      const int64_t yb = rowHi + kSegmentWiden < maxY ? rowHi + kSegmentWiden : maxY;
      if (ya > yb) continue;
      const int64_t xa = sx + int64_t((__int128(ya - sy) * slope) >> 16);
      const int64_t xb = sx + int64_t((__int128(yb - sy) * slope) >> 16);
      lo = (xa < xb ? xa : xb) - slack;
      hi = (xa < xb ? xb : xa) + slack;
      if (lo < minX) lo = minX;
      if (hi > maxX) hi = maxX;
    }
    const int32_t cx0 = cellOf(lo - kSegmentWiden), cx1 = cellOf(hi + kSegmentWiden);
    for (int32_t cx = cx0; cx <= cx1; cx++) {
      const int32_t b = bucket(cx, cy);
      for (int32_t e = g_grid.start[b]; e < g_grid.start[b + 1]; e++) {
        const Entry& q = g_grid.entry[e];
        take(q.x, q.y, q.margin, q.slot);
      }
    }
  }
  return n;
}
