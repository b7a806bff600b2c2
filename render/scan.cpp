// Sorted-span scan converter.
#include "render/scan.h"

#include <cmath>
#include <cstring>

#include "render/modelbin.h"
#include "render/span.h"

namespace {

constexpr int kRows = 1024;
constexpr int kAttrs = 4;  // w, u*w, v*w, light*w
// With a w of -1073741823 the background loses to every polygon whose w is zero or more: in
// InFront the difference is then far above w >> 8, so the plain comparison w >= t decides.
constexpr int32_t kBackgroundW = static_cast<int32_t>(0xc0000001u);
constexpr int32_t kHeadX = static_cast<int32_t>(0xff9c0000u);  // -100.0
constexpr int32_t kTailX = 0x8640000;                          // 2148.0
constexpr int32_t kNoIndex = -1;

// Each attribute is a plane over the screen: a value at refX on the current row plus gradients per
// pixel and per row. refX and ref are renewed from a leading edge on each row, and active, startX
// and stackNext describe only the row being walked, so they mean nothing once scan_SortSpans has
// finished.
struct ScanPoly {
  int32_t gradFlags;  // 4 w, 2 u*w and v*w, 8 light*w
  int32_t flags;
  int32_t spans;      // first span, kNoIndex for none
  const ModelMaterial* material;
  uint32_t light;
  int32_t active;     // edges active on the row
  int32_t startX;     // pixel where its visible run began
  int32_t refX;       // 16.16
  int32_t ref[kAttrs];
  int32_t ddx[kAttrs], ddy[kAttrs];
  int32_t stackNext;  // surface stack link (towards the back)
};

// An edge is linked by pool index into up to three lists: nextNew brings it in on its first row,
// next and prev hold it while it is active, and nextEnd takes it out after its last row. attr is
// stepped for leading edges only, because a trailing edge just marks where its polygon closes.
struct ScanEdge {
  int32_t leading;
  int32_t poly;
  int32_t next, prev;  // active list
  int32_t nextNew;     // row start list
  int32_t nextEnd;     // row end list
  int32_t x, dx;       // 16.16 and per row
  int32_t attr[kAttrs], step[kAttrs];
};

// startX may lie left of the clip rectangle; scan_DrawSpans cuts that part off and moves attr
// along by the polygon's ddx.
struct ScanSpan {
  int32_t next;
  int32_t length, startX, row;
  int32_t attr[kAttrs];
};

// Index kBackground is the background surface; edges kHead and kTail are the
// active list's sentinels.
constexpr int kBackground = SCAN_MAX_POLYS;
constexpr int kHead = SCAN_MAX_EDGES;
constexpr int kTail = SCAN_MAX_EDGES + 1;
constexpr int kNewEnd = SCAN_MAX_EDGES + 2;  // x = 0x7FFFFFFF: ends every start list

struct ScanState {
  ScanPoly polys[SCAN_MAX_POLYS + 1];
  ScanEdge edges[SCAN_MAX_EDGES + 3];
  ScanSpan spans[SCAN_MAX_SPANS];
  int32_t rowNew[kRows], rowEnd[kRows];
  int32_t polyCount, edgeCount, spanCount;
  int32_t polysDrawn, spansDrawn, pixelsDrawn;
  const ViewRecord* view;
  int32_t clipX0, clipY0, clipX1, clipY1;
  bool ready;
  bool sorted;
};

// The calls build on each other in this order: scan_BeginScene empties the pools and row tables,
// scan_AddPolygon hangs edges on their first and last rows, scan_SortSpans turns the edges into
// spans chained to their polygons, and scan_DrawSpans follows those chains. While ready is false
// the last three return at once.
ScanState g_scan;

int32_t Sat32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// A double truncated toward zero, saturated to 32 bits (NaN gives 0).
int32_t SatDouble(double d) {
  // Only NaN differs from itself. Converting NaN or an out-of-range double to an integer is
  // undefined in C++, so these tests must stay ahead of the cast.
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

int32_t Advance(int32_t a, int32_t b, int64_t k) {
  // Unsigned arithmetic makes the step wrap modulo 2^32 instead of overflowing a signed value, and
  // negative steps still work: a = 10, b = -3, k = 2 gives 4.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b) * static_cast<uint32_t>(k));
}

// A polygon's quantity at a 16.16 x of the current row.
int32_t EvalAt(const ScanPoly& p, int a, int64_t x16) {
  // The product of a 32-bit gradient and a 16.16 distance is formed in 128 bits, so it cannot
  // overflow before the result is clamped.
  __int128 d = (static_cast<__int128>(p.ddx[a]) * (x16 - p.refX)) >> 16;
  __int128 v = static_cast<__int128>(p.ref[a]) + d;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// w of surface s at x (16.16).
int32_t WAt(int s, int64_t x16) {
  const ScanPoly& p = g_scan.polys[s];
  if (s == kBackground) return p.ref[0];
  return EvalAt(p, 0, x16);
}

// Whether a polygon with w' at this x (and its dw/dx) is in front of s.
bool InFront(int32_t w, int32_t dwdx, int s, int64_t x16) {
  int32_t t = WAt(s, x16);
  // A larger w is nearer. Values closer than 1/256 of w count as a tie, as at an edge shared by
  // two polygons, and the one whose w grows faster to the right wins. With w = 1000000 and t =
  // 1003000 the difference 3000 is below 3906, so the gradients decide although w is the smaller.
  int64_t diff = static_cast<int64_t>(w) - t;
  if (diff < 0) diff = -diff;
  if (diff < (w >> 8)) return dwdx > g_scan.polys[s].ddx[0];
  return w >= t;
}

// Ends the visible run of surface s at pixel endX.
void EmitRun(int s, int32_t row, int32_t endX) {
  if (s == kBackground) return;
  ScanPoly& p = g_scan.polys[s];
  // endX is the first pixel after the run, hence the limit of clipX1 + 1. Runs that end up empty,
  // and runs that find the pool full, are left out.
  if (endX > g_scan.clipX1 + 1) endX = g_scan.clipX1 + 1;
  int32_t start = p.startX;
  int64_t length = static_cast<int64_t>(endX) - start;
  if (length <= 0 || g_scan.spanCount >= SCAN_MAX_SPANS) return;
  ScanSpan& sp = g_scan.spans[g_scan.spanCount];
  sp.length = static_cast<int32_t>(length);
  sp.startX = start;
  sp.row = row;
  // Attributes are taken at the middle of the start pixel (x + 0x7FFF), the same sample point that
  // SetupEdge uses for rows.
  int64_t at = static_cast<int64_t>(start) * 65536 + 0x7FFF;
  for (int a = 0; a < kAttrs; ++a) sp.attr[a] = EvalAt(p, a, at);
  sp.next = p.spans;
  p.spans = g_scan.spanCount++;
}

void ResetBackground() {
  ScanPoly& b = g_scan.polys[kBackground];
  std::memset(&b, 0, sizeof b);
  // The background counts as already open and sits at the bottom of the stack with no link behind
  // it, so searches through the stack end there.
  b.active = 1;
  b.startX = -100;
  b.refX = kHeadX;
  b.ref[0] = kBackgroundW;
  b.spans = kNoIndex;
  b.stackNext = kNoIndex;
}

void CopyToRef(const ScanEdge& e) {
  // EvalAt measures from this point, so it must be refreshed whenever a leading edge enters or
  // steps to a new row; otherwise depth and texture would be evaluated with the previous row's
  // values.
  ScanPoly& p = g_scan.polys[e.poly];
  p.refX = e.x;
  for (int a = 0; a < kAttrs; ++a) p.ref[a] = e.attr[a];
}

void ListInsertAfter(int at, int e) {
  ScanEdge* E = g_scan.edges;
  E[e].prev = at;
  E[e].next = E[at].next;
  E[E[at].next].prev = e;
  E[at].next = e;
}

void ListUnlink(int e) {
  ScanEdge* E = g_scan.edges;
  E[E[e].prev].next = E[e].next;
  E[E[e].next].prev = E[e].prev;
}

// The attribute values of a vertex: w = 2^38 / depth and the products.
void VertexAttrs(const PolyVertex& v, int32_t out[kAttrs]) {
  uint64_t depth64 = static_cast<uint64_t>(static_cast<uint32_t>(v.depth)) * 64;
  // Dividing 2^44 by depth * 64 is 2^38 / depth. A depth of 65536 gives w = 2^22, and the shift by
  // 22 then leaves u, v and light unchanged in the products. Depths of 128 and below would reach
  // 2^31 and are held at INT32_MAX. A zero depth must be refused by the caller.
  uint64_t w = (static_cast<uint64_t>(1) << 44) / depth64;
  if (w > INT32_MAX) w = INT32_MAX;
  int64_t wi = static_cast<int64_t>(w);
  out[0] = static_cast<int32_t>(wi);
  out[1] = Sat32((static_cast<int64_t>(v.u) * wi) >> 22);
  out[2] = Sat32((static_cast<int64_t>(v.v) * wi) >> 22);
  out[3] = Sat32((static_cast<int64_t>(static_cast<int32_t>(v.light)) * wi) >> 22);
}

void SetupEdge(int polyIndex, const PolyVertex& p, const int32_t pa[kAttrs], const PolyVertex& q,
               const int32_t qa[kAttrs]) {
  ScanPoly& poly = g_scan.polys[polyIndex];
  bool leading = p.sy < q.sy;
  const PolyVertex& top = leading ? p : q;
  const PolyVertex& bot = leading ? q : p;
  const int32_t* ta = leading ? pa : qa;
  // A row belongs to the edge when its middle lies between the two ends; end is the first row past
  // it. Both ends round the same way, so polygons meeting at a vertex neither share a row nor
  // leave one out. For top.sy = 10.25 the first row is 10.
  int64_t first = (static_cast<int64_t>(top.sy) + 0x7FFF) >> 16;
  int64_t end = (static_cast<int64_t>(bot.sy) + 0x7FFF) >> 16;
  // An edge that crosses no row middle is dropped. This also covers horizontal edges, so dy is
  // never zero in the division below.
  if (first == end) return;
  int64_t dx = static_cast<int64_t>(bot.sx) - top.sx, dy = static_cast<int64_t>(bot.sy) - top.sy;
  int32_t slope = Sat32((dx * 65536) / dy);
  // The distance from the vertex down to the middle of its first row, -1 to 0xFFFE in 16.16. Above
  // 256 the start values are moved along the edge by it; a smaller distance is ignored and the
  // edge starts with the vertex's own values.
  int64_t pre = first * 65536 + 0x7FFF - top.sy;
  ScanEdge e{};
  e.leading = leading ? 1 : 0;
  e.poly = polyIndex;
  if (pre > 256) {
    int64_t xpre = (static_cast<int64_t>(slope) * pre) >> 16;
    e.x = Sat32(top.sx + xpre);
    for (int a = 0; a < kAttrs; ++a)
      e.attr[a] = Sat32(ta[a] + ((static_cast<int64_t>(poly.ddy[a]) * pre) >> 16) +
                        ((static_cast<int64_t>(poly.ddx[a]) * xpre) >> 16));
  } else {
    e.x = top.sx;
    for (int a = 0; a < kAttrs; ++a) e.attr[a] = ta[a];
  }
  e.dx = slope;
  // One row down moves the edge by slope pixels sideways, so an attribute changes by its row
  // gradient plus slope times its pixel gradient.
  for (int a = 0; a < kAttrs; ++a)
    e.step[a] = Sat32(static_cast<int64_t>(poly.ddy[a]) + ((static_cast<int64_t>(slope) * poly.ddx[a]) >> 16));
  // An edge that starts above the clip rectangle is stepped to the first visible row, because rows
  // above clipY0 have no start list.
  if (first < g_scan.clipY0) {
    int64_t k = g_scan.clipY0 - first;
    if (first + k >= end) return;
    e.x = Advance(e.x, e.dx, k);
    for (int a = 0; a < kAttrs; ++a) e.attr[a] = Advance(e.attr[a], e.step[a], k);
    first = g_scan.clipY0;
  }
  if (first >= end || first > g_scan.clipY1) return;
  int idx = g_scan.edgeCount++;
  ScanEdge* E = g_scan.edges;
  E[idx] = e;
  // Into the row's start list, before the first edge with an x >= its own.
  int32_t* link = &g_scan.rowNew[first];
  while (E[*link].x < e.x) link = &E[*link].nextNew;
  E[idx].nextNew = *link;
  *link = idx;
  E[idx].nextEnd = kNoIndex;
  // An edge that runs on below the clip rectangle gets no end entry; it simply stays active until
  // the last row has been walked.
  if (end <= static_cast<int64_t>(g_scan.clipY1) + 1) {
    int32_t last = static_cast<int32_t>(end - 1);
    E[idx].nextEnd = g_scan.rowEnd[last];
    g_scan.rowEnd[last] = idx;
  }
}

}  // namespace

void scan_ClearReady() { g_scan.ready = false; }

void scan_BeginScene(const ViewRecord* view, int32_t, int32_t, int32_t, int32_t) {
  g_scan.view = view;
  g_scan.polyCount = g_scan.edgeCount = g_scan.spanCount = 0;
  g_scan.polysDrawn = g_scan.spansDrawn = g_scan.pixelsDrawn = 0;
  g_scan.sorted = false;
  // The span routines keep lit palettes under the palette's address, so a palette changed in place
  // since the last scene would otherwise be drawn with old colours.
  span_DropCaches();
  if (!view || !view->usable) {
    g_scan.ready = false;
    return;
  }
  g_scan.clipX0 = view->clipX0, g_scan.clipY0 = view->clipY0;
  g_scan.clipX1 = view->clipX1, g_scan.clipY1 = view->clipY1;
  // The row tables hold kRows entries, so a taller view is cut to rows 0 to 1023.
  if (g_scan.clipY1 >= kRows) g_scan.clipY1 = kRows - 1;
  for (int r = g_scan.clipY0; r <= g_scan.clipY1; ++r) {
    g_scan.rowNew[r] = kNewEnd;
    g_scan.rowEnd[r] = kNoIndex;
  }
  ScanEdge* E = g_scan.edges;
  E[kNewEnd] = ScanEdge{};
  E[kNewEnd].x = 0x7FFFFFFF;
  g_scan.ready = true;
}

void scan_AddPolygon(int32_t flags, PolyVertex* vx, const ModelMaterial* m) {
  if (!g_scan.ready || !m) return;
  // The pools: a polygon whose edges might not all fit is dropped whole.
  if (g_scan.polyCount >= SCAN_MAX_POLYS || g_scan.edgeCount + 3 > SCAN_MAX_EDGES) return;
  // A depth at or behind the eye cannot be divided into.
  for (int i = 0; i < 3; ++i)
    if (vx[i].depth <= 0) return;
  int pi = g_scan.polyCount++;
  ScanPoly& p = g_scan.polys[pi];
  std::memset(&p, 0, sizeof p);
  p.gradFlags = 4 | ((flags & POLY_TEXTURED) ? 2 : 0) | ((flags & POLY_LIGHT_LERP) ? 8 : 0);
  p.flags = flags;
  p.material = m;
  p.light = vx[0].light;
  p.spans = kNoIndex;
  for (int i = 0; i < 3; ++i) {
    // After the shift the texel number starts at bit 16, where the span routines read it: u =
    // 0x8000 with a shift of 6 becomes 0x200000, texel 32 of 64. Shifts of 32 or more are
    // undefined in C++ and give 0 here.
    vx[i].u = m->uShift >= 32 ? 0 : math_WrapShl(vx[i].u, m->uShift);
    vx[i].v = m->vShift >= 32 ? 0 : math_WrapShl(vx[i].v, m->vShift);
  }
  int32_t attrs[3][kAttrs];
  for (int i = 0; i < 3; ++i) VertexAttrs(vx[i], attrs[i]);
  double x0 = vx[0].sx / 65536.0, y0 = vx[0].sy / 65536.0;
  double dx1 = vx[1].sx / 65536.0 - x0, dy1 = vx[1].sy / 65536.0 - y0;
  double dx2 = vx[2].sx / 65536.0 - x0, dy2 = vx[2].sy / 65536.0 - y0;
  // This is twice the signed area of the triangle and the divisor of the gradients, so slivers
  // must leave before the division. For corners (0,0), (10,0), (0,10) it is 100, and an attribute
  // rising by 50 along the first side gets ddx = 50 * 10 / 100 = 5.
  double area = dx1 * dy2 - dx2 * dy1;
  if (std::fabs(area) < 0.001) return;  // uses its pool entry, draws nothing
  const bool want[kAttrs] = {true, (p.gradFlags & 2) != 0, (p.gradFlags & 2) != 0, (p.gradFlags & 8) != 0};
  for (int a = 0; a < kAttrs; ++a) {
    if (!want[a]) continue;
    double da1 = static_cast<double>(static_cast<int64_t>(attrs[1][a]) - attrs[0][a]);
    double da2 = static_cast<double>(static_cast<int64_t>(attrs[2][a]) - attrs[0][a]);
    p.ddx[a] = SatDouble((da1 * dy2 - da2 * dy1) / area);
    p.ddy[a] = SatDouble((da2 * dx1 - da1 * dx2) / area);
  }
  // The gradients must be complete here, because SetupEdge uses them for its start values and row
  // steps.
  for (int i = 0; i < 3; ++i) {
    int j = (i + 1) % 3;
    SetupEdge(pi, vx[i], attrs[i], vx[j], attrs[j]);
  }
}

void scan_SortSpans() {
  if (!g_scan.ready || g_scan.sorted) return;
  // The walk moves the edges and appends to the span lists, so it may run only once per scene.
  g_scan.sorted = true;
  ScanEdge* E = g_scan.edges;
  ScanPoly* P = g_scan.polys;
  E[kHead] = ScanEdge{};
  E[kTail] = ScanEdge{};
  E[kHead].x = kHeadX, E[kHead].leading = 1, E[kHead].poly = kBackground;
  E[kTail].x = kTailX, E[kTail].leading = 0, E[kTail].poly = kBackground;
  E[kHead].next = kTail, E[kHead].prev = kNoIndex;
  E[kTail].prev = kHead, E[kTail].next = kNoIndex;
  for (int32_t row = g_scan.clipY0; row <= g_scan.clipY1; ++row) {
    ResetBackground();
    int top = kBackground;
    // Merge the row's new edges (sorted by x) into the active list.
    int at = kHead;
    // Both lists are in x order, so at only moves forward and one pass merges them.
    for (int e = g_scan.rowNew[row]; e != kNewEnd; e = E[e].nextNew) {
      while (E[at].next != kTail && E[E[at].next].x < E[e].x) at = E[at].next;
      ListInsertAfter(at, e);
      at = e;
      if (E[e].leading) CopyToRef(E[e]);
    }
    // Walk the active list.
    for (int e = E[kHead].next; e != kTail; e = E[e].next) {
      const ScanEdge& edge = E[e];
      ScanPoly& p = P[edge.poly];
      int64_t x16 = edge.x;
      int32_t px = static_cast<int32_t>((x16 + 0x7FFF) >> 16);
      if (edge.leading) {
        // A polygon opens when its count goes from 0 to 1 and closes when it returns to 0. If its
        // trailing edge sorts first, the count runs 0, -1, 0 and neither branch acts, so it leaves
        // no run on this row.
        if (++p.active != 1) continue;
        int32_t w = edge.attr[0];
        // Opening in front ends the run of the surface below. If A spans pixels 10 to 49 and a
        // nearer B spans 20 to 29, A gets the runs 10..19 and 30..49 and B gets 20..29.
        if (InFront(w, p.ddx[0], top, x16)) {
          EmitRun(top, row, px);
          p.startX = px;
          p.stackNext = top;
          top = edge.poly;
        } else {
          // A hidden polygon is linked in just above the first surface it is in front of. Nothing
          // is emitted, since the visible surface does not change.
          int s = top;
          while (P[s].stackNext != kNoIndex && !InFront(w, p.ddx[0], P[s].stackNext, x16)) s = P[s].stackNext;
          p.stackNext = P[s].stackNext;
          P[s].stackNext = edge.poly;
        }
      } else {
        if (--p.active != 0) continue;
        if (top == edge.poly) {
          EmitRun(top, row, px);
          // The surface underneath becomes visible from this pixel on. The background has no edges
          // in the walk, so it is never popped and top stays a valid index.
          top = p.stackNext;
          P[top].startX = px;
        } else {
          int s = top;
          while (s != kNoIndex && P[s].stackNext != edge.poly) s = P[s].stackNext;
          if (s != kNoIndex) P[s].stackNext = p.stackNext;
        }
      }
    }
    // Edges whose last row this is leave the list.
    for (int e = g_scan.rowEnd[row]; e != kNoIndex; e = E[e].nextEnd) ListUnlink(e);
    // Step the rest; restore x order.
    for (int e = E[kHead].next; e != kTail;) {
      // The successor is read first because moving the edge back in the list changes its links.
      int next = E[e].next;
      E[e].x = Advance(E[e].x, E[e].dx, 1);
      if (E[e].leading) {
        for (int a = 0; a < kAttrs; ++a) E[e].attr[a] = Advance(E[e].attr[a], E[e].step[a], 1);
        CopyToRef(E[e]);
      }
      int before = E[e].prev;
      if (before != kHead && E[before].x > E[e].x) {
        ListUnlink(e);
        while (before != kHead && E[before].x > E[e].x) before = E[before].prev;
        ListInsertAfter(before, e);
      }
      e = next;
    }
    // Rows whose polygons' active counts were left off by edges ending
    // elsewhere start clean: every polygon's count is rebuilt from its edges.
    for (int e = E[kHead].next; e != kTail; e = E[e].next) P[E[e].poly].active = 0;
  }
}

namespace {

// Depth × 64 for a w; far or bad w clamps.
int64_t DivideW(int32_t w) { return w < 8193 ? 0x80000000LL : (static_cast<int64_t>(1) << 44) / w; }

struct Divided {
  int32_t u, v, light, z;
};

Divided Divide(const int32_t attr[kAttrs]) {
  // z is the reciprocal of w scaled so that w = 2^22 gives z = 2^22, which undoes the
  // multiplication in VertexAttrs. The far clamp 0x80000000 does not fit a signed value, so users
  // of d.z cast it back to unsigned before shifting.
  int64_t z = DivideW(attr[0]);
  Divided d;
  d.z = static_cast<int32_t>(static_cast<uint32_t>(z));
  d.u = math_Wrap32((static_cast<int64_t>(attr[1]) * z) >> 22);
  d.v = math_Wrap32((static_cast<int64_t>(attr[2]) * z) >> 22);
  d.light = math_Wrap32((static_cast<int64_t>(attr[3]) * z) >> 22);
  return d;
}

}  // namespace

void scan_DrawSpans() {
  if (!g_scan.ready || g_scan.polyCount == 0) return;
  const ViewRecord* v = g_scan.view;
  const int32_t* recip = rast_SpanReciprocals();
  for (int pi = 0; pi < g_scan.polyCount; ++pi) {
    const ScanPoly& p = g_scan.polys[pi];
    if (p.spans == kNoIndex) continue;
    const ModelMaterial* m = p.material;
    SpanSetupFn setup;
    SpanFn spanFn;
    // The set-up must run before this polygon's spans, since the span routine takes colour,
    // texture and target from what the set-up stored.
    rast_GetSpanFuncs(p.flags, &setup, &spanFn);
    SpanContext c{};
    c.colour = m->colour;
    c.light = p.light;
    c.alpha = 0;
    c.uMask = m->uMask, c.vMask = m->vMask;
    c.uShift = m->uShift, c.vShift = m->vShift;
    c.depthRow0 = v->depthRows[0];
    c.colourRow0 = v->colourRows[0];
    c.texels = m->texels;
    c.alphaMap = nullptr;
    c.palette = m->palette;
    setup(&c);
    g_scan.polysDrawn++;
    // The polygon's pieces go to the span routine in batches, in order.
    SpanRecord batch[128];
    int32_t batched = 0;
    for (int si = p.spans; si != kNoIndex; si = g_scan.spans[si].next) {
      const ScanSpan& sp = g_scan.spans[si];
      int32_t x = sp.startX, n = sp.length;
      int32_t attr[kAttrs];
      for (int a = 0; a < kAttrs; ++a) attr[a] = sp.attr[a];
      if (x < g_scan.clipX0) {
        // Pixels left of the clip rectangle are skipped by stepping the attributes k pixels; a
        // span wholly to the left is dropped.
        int64_t k = static_cast<int64_t>(g_scan.clipX0) - x;
        if (k >= n) continue;
        for (int a = 0; a < kAttrs; ++a) attr[a] = Advance(attr[a], p.ddx[a], k);
        x = g_scan.clipX0;
        n -= static_cast<int32_t>(k);
      }
      if (n <= 0) continue;
      int32_t offset = sp.row * v->pitchPixels + x;
      Divided d0 = Divide(attr);
      g_scan.spansDrawn++;
      g_scan.pixelsDrawn += n;
      while (n > 0) {
        // The perspective division is done only at piece ends and the values between are stepped
        // linearly. A span of 70 pixels becomes pieces of 32, 32 and 6 with four divisions,
        // because each end is reused as the next start.
        int32_t piece = n > 32 ? 32 : n;
        SpanRecord r{};
        r.offset = offset;
        r.count = piece;
        r.u = d0.u, r.v = d0.v, r.light = d0.light;
        r.depth = static_cast<int32_t>(static_cast<uint32_t>(d0.z) >> 6);
        int32_t next[kAttrs];
        for (int a = 0; a < kAttrs; ++a) next[a] = Advance(attr[a], p.ddx[a], piece);
        Divided d1 = d0;
        if (piece == 32) {
          d1 = Divide(next);
          r.du = math_WrapSub(d1.u, d0.u) >> 5;
          r.dv = math_WrapSub(d1.v, d0.v) >> 5;
          r.dlight = math_WrapSub(d1.light, d0.light) >> 5;
          r.ddepth = ((static_cast<int32_t>(static_cast<uint32_t>(d1.z) >> 6) -
                       static_cast<int32_t>(static_cast<uint32_t>(d0.z) >> 6))) >> 5;
        } else if (piece > 1) {
          // A short last piece multiplies by a table entry for its length instead of dividing. A
          // piece of one pixel needs no steps, so it skips the second division.
          d1 = Divide(next);
          int64_t rc = recip[piece];
          r.du = math_Wrap32((static_cast<int64_t>(math_WrapSub(d1.u, d0.u)) * rc) >> 16);
          r.dv = math_Wrap32((static_cast<int64_t>(math_WrapSub(d1.v, d0.v)) * rc) >> 16);
          r.dlight = math_Wrap32((static_cast<int64_t>(math_WrapSub(d1.light, d0.light)) * rc) >> 16);
          r.ddepth = math_Wrap32(((static_cast<int64_t>(static_cast<uint32_t>(d1.z) >> 6) -
                                   static_cast<int64_t>(static_cast<uint32_t>(d0.z) >> 6)) * rc) >> 16);
        }
        batch[batched++] = r;
        if (batched == static_cast<int32_t>(sizeof batch / sizeof batch[0])) {
          spanFn(batch, batched);
          batched = 0;
        }
        offset += piece;
        n -= piece;
        for (int a = 0; a < kAttrs; ++a) attr[a] = next[a];
        d0 = d1;
      }
    }
    if (batched > 0) spanFn(batch, batched);
  }
}

ScanCounts scan_Counts() {
  // The drawn counters add up over every scan_DrawSpans call until the next scan_BeginScene, and
  // polyCount includes polygons that were too thin to draw.
  return ScanCounts{g_scan.polyCount, g_scan.edgeCount, g_scan.spanCount,
                    g_scan.polysDrawn, g_scan.spansDrawn, g_scan.pixelsDrawn};
}
