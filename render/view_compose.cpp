// View composition: one 3D view drawn in its fixed order (sky, terrain,
// culling, models, water, gun, translucent polygons, tracers, fog, weather,
// underwater tint), the draw lists it gathers, and the overlays of the view.
#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <cstring>

#include "render/modelbin.h"
#include "render/rast.h"
#include "render/rend.h"
#include "render/scan.h"
#include "render/span.h"
#include "render/tview.h"
#include "render/viewlist.h"
#include "render/workers.h"
#include "world/dcb.h"
#include "world/item.h"
#include "world/player.h"
#include "world/round.h"
#include "world/terrain.h"
#include "world/wpn.h"
#include "world/wthr.h"

// Draws one 3D view by sorting the visible objects into three lists and running the passes in a
// fixed order over shared colour and depth buffers. view_Render stores the view in g_view, gathers
// the lists, draws the near one before the terrain, and draws the far and organics lists after
// culling them against the terrain's depth. Fog and tint then rework whole rows, split between
// threads, with scalar and SSE2 forms meant to give the same pixels. Overlays such as the name
// tags reuse g_view and the lists, so they belong after view_Render.
ViewTextFn view_nameTagText = nullptr;
// The hooks may stay null. Without this one the marker lines are still drawn, without
// view_nameTagText the name tags are skipped, and without view_teamColour they are white.
ViewTextFn view_markerText = nullptr;
ViewTeamColourFn view_teamColour = nullptr;

namespace {

DrawList g_near{{}, 0, VIEW_NEAR_MAX};
DrawList g_far{{}, 0, VIEW_FAR_MAX};
DrawList g_organics{{}, 0, VIEW_ORGANICS_MAX};
ViewFrameState g_frame{};
ViewRecord* g_view = nullptr;  // the view being (or last) drawn
// Borrowed, not copied: the table must stay alive until view_SetExtraObjects replaces it.
DCB* g_extra = nullptr;
int32_t g_extraCount = 0;

constexpr int32_t kOne = 0x10000;
// An object nearer than its radius covers the view: its projected radius.
constexpr int32_t kTooNearRadius = 0x7FFF0000;
bool g_sse2 = true;

// The clamp bounds the shifts built on this level in view_Reach and the fog rows. 0 means no fog.
int32_t fogLevel() {
  int32_t f = 0;
  terr_GetFog(&f, nullptr);
  return std::clamp<int32_t>(f, 0, 14);
}

// A full list drops further objects without a sign, so the order in which the tables are gathered
// decides who gets in.
void add(DrawList& l, DCB* d, int32_t radius, int32_t flags, int64_t sx, int64_t sy, int32_t depth) {
  if (l.count >= l.capacity) return;
  DrawListEntry& e = l.entries[l.count++];
  e.object = d;
  e.radius = radius;
  e.clipFlags = flags;
  e.sx = int32_t(std::clamp<int64_t>(sx, INT32_MIN, INT32_MAX));
  e.sy = int32_t(std::clamp<int64_t>(sy, INT32_MIN, INT32_MAX));
  e.depth = depth;
}

// Camera-space position of a world point (nearest repeat of the world is not
// sought: objects beyond the reach are dropped before this).
Point3 toCamera(const ViewRecord* v, int32_t x, int32_t y, int32_t z) {
  // The camera position is taken off here, so the matrix is needed only for its rotation. The
  // narrowing holds while the point is within 32768 units of the camera on each axis.
  Point3 p{int32_t(int64_t(x) - v->x), int32_t(int64_t(y) - v->y), int32_t(int64_t(z) - v->z)};
  Point3 out;
  mat_RotatePoint(&v->camera, &p, &out);
  return out;
}

// Projects; the flags, with screen position and depth when written. An
// entry nearer than its radius (no position written) is visible at its
// camera-space depth, centred.
int32_t project(ViewRecord* v, Point3 p, int32_t radius, int64_t* sx, int64_t* sy, int32_t* depth) {
  // Kept now because a successful projection overwrites p.x with the screen position. For
  // VIEW_OUTSIDE the outputs hold no screen position, so callers must check the flags first.
  const int32_t camDepth = p.x;
  const int32_t flags = view_ProjectPoint(v, &p, radius);
  if (flags == VIEW_TOO_NEAR) {
    *sx = v->centreX;
    *sy = v->centreY;
    *depth = camDepth;
  } else {
    *sx = p.x >> 16;
    *sy = p.y >> 16;
    *depth = p.z;
  }
  return flags;
}

uint32_t fogByte(uint32_t c, uint32_t f, int32_t k) {
  // Moves c toward f by k / 256, rounding down: 100 toward 200 gives 150 at k = 128 and 199 at k =
  // 255. The two factors of 16 mirror the 16-bit multiply in fogBlend4, so both forms round alike.
  const int32_t v = int32_t(c) + ((((int32_t(f) - int32_t(c)) * 16) * (k * 16)) >> 16);
  return uint32_t(std::clamp(v, 0, 255));
}

void blendPixel(uint32_t* p, uint32_t colour, int32_t alpha) {
  uint32_t out = 0;
  // span_E widens alpha to 12 bits; with the colour difference times 16, the shift by 16 brings
  // the product back to byte range.
  const int32_t ea = int32_t(span_E(uint32_t(std::clamp(alpha, 0, 255))));
  for (int s = 0; s < 32; s += 8) {
    const int32_t c = int32_t((colour >> s) & 0xFF), d = int32_t((*p >> s) & 0xFF);
    out |= uint32_t(std::clamp(d + (((c - d) * 16 * ea) >> 16), 0, 255)) << s;
  }
  *p = out;
}

// A line in screen pixels, clipped to the view's rectangle.
void drawLine(const ViewRecord* v, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t colour, int32_t alpha) {
  // Takes one step per pixel along the longer axis: (0,0) to (4,2) has n = 4 and visits y = 0, 0,
  // 1, 1, 2. Two equal ends have n = 0 and plot one pixel. Depth is neither read nor written.
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
  if (n > 8192) return;  // projected ends are guarded; nothing sensible is that long
  for (int64_t i = 0; i <= n; i++) {
    const int64_t x = n ? x0 + dx * i / n : x0, y = n ? y0 + dy * i / n : y0;
    // Clipping is done pixel by pixel, so either end may lie off the view.
    if (x < v->clipX0 || x > v->clipX1 || y < v->clipY0 || y > v->clipY1) continue;
    uint32_t* p = &v->colourRows[y][x];
    if (alpha >= 255) *p = colour;
    else blendPixel(p, colour, alpha);
  }
}

}  // namespace

ViewFrameState* view_FrameState() { return &g_frame; }
DrawList* view_NearList() { return &g_near; }
DrawList* view_FarList() { return &g_far; }
DrawList* view_OrganicsList() { return &g_organics; }

int32_t view_Reach(int32_t f) {
  f = std::clamp<int32_t>(f, 0, 14);
  // Fog level f reaches 2^f units in 16.16, the depth where the fog rows hit full fog. Level 14
  // gives 2^30, which still fits 32 bits. Without fog it is 4080 units, the far limit of
  // view_ProjectPoint.
  return f ? int32_t(1) << (f + 16) : 0xff00000;
}

// Object slots read ahead of the one the gathering looks at.
constexpr int32_t kGatherAhead = 16;

// Appends to the lists without clearing them, so several tables can be gathered in a row.
// view_GatherObjects empties them first.
void view_GatherTable(DCB* objects, int32_t count) {
  ViewRecord* v = g_view;
  if (!v || !objects) return;
  const int64_t a = view_Reach(fogLevel());
  for (int32_t i = 0; i < count; i++) {
    DCB* d = &objects[i];
    // Most slots are empty and the tables are cold by the time a frame
    // comes: asking for the slots ahead keeps many reads in flight.
    if (i + kGatherAhead < count) __builtin_prefetch(&objects[i + kGatherAhead]);
    if (d->itemIndex == 0 || (d->flags & DCB_F_OUT_OF_WORLD) || !d->model) continue;
    const int64_t dx = int64_t(d->x) - v->x, dy = int64_t(d->y) - v->y;
    // A coarse test on world axes with 256 units to spare. It must come before toCamera, whose
    // narrowing would wrap for very distant objects.
    if (std::llabs(dx) > a + 256 * kOne || std::llabs(dy) > a + 256 * kOne) continue;
    const Point3 p = toCamera(v, d->x, d->y, d->z);
    int64_t sx, sy;
    int32_t depth;
    if (d->def && d->def->type == 3) {
      // The finer test uses depth along the view. Points behind the camera pass it and are
      // rejected by the projection.
      if (std::llabs(int64_t(p.x)) >= a + 2 * kOne) continue;
      const int32_t flags = project(v, p, kOne, &sx, &sy, &depth);
      if (flags == VIEW_OUTSIDE) continue;
      const PlayerWeaponInfo* w = wpn_Weapon(d->weapon) ? wpn_Info(d->weapon) : nullptr;
      // Written back into the object itself for use after the gathering; -1 means nothing is held.
      // Only objects that passed the projection are refreshed.
      d->heldItem = w && w->worldModel > 0 ? w->worldModel : -1;
      // lastRadius belongs to the latest projection, so it has to be read before another point is
      // projected.
      add(g_organics, d, flags == VIEW_TOO_NEAR ? kTooNearRadius : v->lastRadius, flags, sx, sy, depth);
    } else {
      const int32_t r = d->model->radius;
      if (std::llabs(int64_t(p.x)) >= a + r) continue;
      const int32_t flags = project(v, p, r, &sx, &sy, &depth);
      if (flags == VIEW_OUTSIDE) continue;
      const int32_t radius = flags == VIEW_TOO_NEAR ? kTooNearRadius : v->lastRadius;
      // Near means a projected radius above 100 pixels and a depth under 300 units. The position
      // is stored as zeros because near entries are never culled, and view_DrawNearList uses only
      // object, radius and flags.
      if (radius > 0x640000 && depth < 0x12c0000) add(g_near, d, radius, flags, 0, 0, 0);
      else add(g_far, d, radius, flags, sx, sy, depth);
    }
  }
}

void view_SetExtraObjects(DCB* objects, int32_t count) {
  g_extra = objects;
  g_extraCount = objects ? count : 0;
}

void view_GatherObjects() {
  // The gathering only appends, so without this the previous view's objects would be drawn again.
  g_near.count = g_far.count = g_organics.count = 0;
  view_GatherTable(dcb_Table(DCB_ORGANICS), dcb_TableSize(DCB_ORGANICS));
  view_GatherTable(dcb_Table(DCB_ITEMS), dcb_TableSize(DCB_ITEMS));
  view_GatherTable(dcb_Table(DCB_EFFECTS), dcb_TableSize(DCB_EFFECTS));
  view_GatherTable(dcb_Table(DCB_DECORATIONS), dcb_TableSize(DCB_DECORATIONS));
  if (g_extra) view_GatherTable(g_extra, g_extraCount);
  ViewRecord* v = g_view;
  if (!v) return;
  const int32_t rounds = dcb_TableSize(DCB_ROUNDS);
  for (int32_t i = 0; i < rounds; i++) {
    DCB* d = round_At(i);
    if (!d || d->itemIndex == 0 || !d->model) continue;
    const int64_t dx = int64_t(d->x) - v->x, dy = int64_t(d->y) - v->y;
    // Rounds use the fixed 4080-unit range whatever the fog, with one unit to spare on the world
    // axes, and go to the far list even when they are large or close.
    if (std::llabs(dx) >= 4081 * int64_t(kOne) || std::llabs(dy) >= 4081 * int64_t(kOne)) continue;
    const Point3 p = toCamera(v, d->x, d->y, d->z);
    if (std::llabs(int64_t(p.x)) > 4080 * int64_t(kOne)) continue;
    int64_t sx, sy;
    int32_t depth;
    const int32_t flags = project(v, p, d->model->radius, &sx, &sy, &depth);
    if (flags == VIEW_OUTSIDE) continue;
    add(g_far, d, flags == VIEW_TOO_NEAR ? kTooNearRadius : v->lastRadius, flags, sx, sy, depth);
  }
}

namespace {

// Checks only the top row of the object's circle on screen, as ground hides things from the bottom
// up. The depth buffer must already hold the sky and terrain.
bool visibleOverTerrain(const ViewRecord* v, const DrawListEntry& e) {
  int64_t r = e.radius >> 16;
  // An open parachute reaches well beyond the object's own radius, so the circle is made four
  // times as large.
  if (e.object && (e.object->flags & DCB_F_PARACHUTE)) r *= 4;
  const int64_t top = std::max<int64_t>(int64_t(e.sy) - r, v->clipY0);
  if (top > v->clipY1) return false;
  // A whole row is settled with one comparison here, before any depth cell is read.
  if (e.depth >= tview_FarDepth()[top]) return false;
  const int64_t x0 = std::max<int64_t>(int64_t(e.sx) - r, v->clipX0);
  const int64_t x1 = std::min<int64_t>(int64_t(e.sx) + r, v->clipX1);
  if (x0 > x1) return false;
  if (e.depth <= 4096) return true;
  const int32_t* row = v->depthRows[top];
  // One cell at least as far away as the object is enough to keep it.
  for (int64_t x = x0; x <= x1; x++)
    if (row[x] >= e.depth) return true;
  return false;
}

}  // namespace

void view_CullBehindTerrain() {
  const ViewRecord* v = g_view;
  if (!v) return;
  for (DrawList* l : {&g_far, &g_organics})
    for (int i = 0; i < l->count; i++) {
      DrawListEntry& e = l->entries[i];
      if (!e.object) continue;
      // An entry nearer than its radius is never culled by its position.
      if (e.clipFlags == VIEW_TOO_NEAR) continue;
      // The entry stays in the list with a null object, so counts and indices do not change. Later
      // users must test for null, as view_DrawVisible and view_DrawNameTags do.
      if (!visibleOverTerrain(v, e)) e.object = nullptr;
    }
}

void view_DrawNearList() {
  for (int i = 0; i < g_near.count; i++)
    if (g_near.entries[i].object)
      rend_SelectLod(g_near.entries[i].object, g_near.entries[i].radius, uint32_t(g_near.entries[i].clipFlags));
}

void view_DrawVisible() {
  for (DrawList* l : {&g_far, &g_organics})
    for (int i = 0; i < l->count; i++)
      if (l->entries[i].object) rend_SelectLod(l->entries[i].object, l->entries[i].radius, uint32_t(l->entries[i].clipFlags));
}

void view_SetSse2(int on) { g_sse2 = on != 0; }
int view_Sse2() { return g_sse2 ? 1 : 0; }

void view_FogRowScalar(uint32_t* c, const int32_t* d, int n, int32_t f, uint32_t F) {
  for (int x = 0; x < n; x++) {
    // Fog grows linearly to the full fog colour at 2^f units and stays there.
    const int32_t k = int32_t(std::min<uint32_t>(255, uint32_t(d[x]) >> (f + 8)));
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) out |= fogByte((c[x] >> s) & 0xFF, (F >> s) & 0xFF, k) << s;
    c[x] = out;
  }
}

// Each output byte depends only on the input byte of the same channel, so four tables of 256
// entries replace the arithmetic per pixel.
void view_TintRowScalar(uint32_t* c, int n, uint32_t colour, int32_t strength) {
  const uint32_t s = uint32_t(std::clamp(strength, 0, 255));
  const uint32_t keep = span_E(255 - s);
  uint8_t table[4][256];
  for (int b = 0; b < 4; b++) {
    const uint32_t add = span_M((colour >> (8 * b)) & 0xFF, s);
    for (uint32_t i = 0; i < 256; i++) table[b][i] = uint8_t(std::min<uint32_t>(((span_E(i) * keep) >> 16) + add, 255));
  }
  for (int x = 0; x < n; x++) {
    const uint32_t p = c[x];
    c[x] = uint32_t(table[0][p & 0xFF]) | uint32_t(table[1][(p >> 8) & 0xFF]) << 8 |
           uint32_t(table[2][(p >> 16) & 0xFF]) << 16 | uint32_t(table[3][p >> 24]) << 24;
  }
}

#if defined(__SSE2__)
namespace {

// Four pixels at full fog (k = 255): each byte becomes
// c + floor((F - c) * 255 / 256) = F + floor((c - F) / 256), that is F, or
// F - 1 where c is below F. Under fog the sky keeps last frame's colour, so
// after a frame or two it is already there: nothing is written then, and
// its lines stay clean.
inline void fogFull4(uint32_t* c, __m128i fogBytes, __m128i one) {
  __m128i* cp = reinterpret_cast<__m128i*>(c);
  const __m128i px = _mm_loadu_si128(cp);
  // The saturating subtraction is nonzero only where the pixel is below the fog colour, and the
  // minimum cuts it to 1. With F = 200, a byte of 100 becomes 199 and one of 230 becomes 200, as
  // in fogByte.
  const __m128i out = _mm_sub_epi8(fogBytes, _mm_min_epu8(_mm_subs_epu8(fogBytes, px), one));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(out, px)) != 0xFFFF) _mm_storeu_si128(cp, out);
}

// Four pixels blended by their k * 16 in 16-bit lanes (k0 k0 k1 k1 k2 k2 k3
// k3): c + ((F - c) * 16 * k * 16 >> 16) a byte.
inline void fogBlend4(uint32_t* c, __m128i k16x2, __m128i fog, __m128i zero) {
  const __m128i kA = _mm_unpacklo_epi32(k16x2, k16x2);  // k0 x4, k1 x4
  const __m128i kB = _mm_unpackhi_epi32(k16x2, k16x2);  // k2 x4, k3 x4
  __m128i* cp = reinterpret_cast<__m128i*>(c);
  const __m128i px = _mm_loadu_si128(cp);
  const __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
  // The difference times 16 lies within -4080..4080 and k * 16 is at most 4080, so both fit signed
  // 16-bit lanes.
  const __m128i dlo = _mm_slli_epi16(_mm_sub_epi16(fog, lo), 4), dhi = _mm_slli_epi16(_mm_sub_epi16(fog, hi), 4);
  // The high half of the signed product is the same as a shift right by 16 that rounds down, which
  // keeps negative differences equal to the scalar form.
  const __m128i rlo = _mm_add_epi16(lo, _mm_mulhi_epi16(dlo, kA));
  const __m128i rhi = _mm_add_epi16(hi, _mm_mulhi_epi16(dhi, kB));
  _mm_storeu_si128(cp, _mm_packus_epi16(rlo, rhi));
}

}  // namespace

// Eight pixels at a time. Where four lie at full fog (the far rows and the
// sky) they take the short form above; where four lie nearer than the
// fog's first step (k = 0: the ground at one's feet) they keep their colour.
void view_FogRowSse2(uint32_t* c, const int32_t* d, int n, int32_t f, uint32_t F) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i fogBytes = _mm_set1_epi32(int32_t(F));
  const __m128i fog = _mm_unpacklo_epi8(fogBytes, zero);  // two pixels of 16-bit lanes
  const __m128i top = _mm_set1_epi16(255);
  const __m128i one = _mm_set1_epi8(1);
  const __m128i shift = _mm_cvtsi32_si128(f + 8);
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    // Unsigned depth >> (f + 8) (below 2^23), at most 255: k0 .. k7.
    const __m128i d0 = _mm_srl_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x)), shift);
    const __m128i d1 = _mm_srl_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x + 4)), shift);
    // The shifted depths are not negative, so the signed pack can only saturate at 32767, and the
    // minimum then brings them to 255.
    const __m128i k = _mm_min_epi16(_mm_packs_epi32(d0, d1), top);
    // The mask has two bits per pixel: the low byte covers the first four pixels and the high byte
    // the last four.
    const int full = _mm_movemask_epi8(_mm_cmpeq_epi16(k, top));
    if (full == 0xFFFF) {
      fogFull4(c + x, fogBytes, one);
      fogFull4(c + x + 4, fogBytes, one);
      continue;
    }
    const int none = _mm_movemask_epi8(_mm_cmpeq_epi16(k, zero));
    // Skipping is exact, not an approximation: with k = 0 the blend adds nothing.
    if (none == 0xFFFF) continue;
    const __m128i k16 = _mm_slli_epi16(k, 4);  // k * 16, below 4096
    if ((full & 0xFF) == 0xFF) fogFull4(c + x, fogBytes, one);
    else if ((none & 0xFF) != 0xFF) fogBlend4(c + x, _mm_unpacklo_epi16(k16, k16), fog, zero);
    if ((full >> 8) == 0xFF) fogFull4(c + x + 4, fogBytes, one);
    else if ((none >> 8) != 0xFF) fogBlend4(c + x + 4, _mm_unpackhi_epi16(k16, k16), fog, zero);
  }
  // Up to seven pixels remain for the scalar form. Both forms must round the same way, or a seam
  // would show at the right edge.
  if (x < n) view_FogRowScalar(c + x, d + x, n - x, f, F);
}

void view_TintRowSse2(uint32_t* c, int n, uint32_t colour, int32_t strength) {
  const uint32_t s = uint32_t(std::clamp(strength, 0, 255));
  uint32_t add = 0;
  for (int b = 0; b < 32; b += 8) add |= span_M((colour >> b) & 0xFF, s) << b;
  const __m128i zero = _mm_setzero_si128();
  // At most 4095, so it stays positive in a signed lane.
  const __m128i keep = _mm_set1_epi16(int16_t(span_E(255 - s)));
  const __m128i addv = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(add)), zero);
  const __m128i m257 = _mm_set1_epi16(257);
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
    __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
    lo = _mm_srli_epi16(_mm_mullo_epi16(lo, m257), 4);  // E(c), 12 bits
    hi = _mm_srli_epi16(_mm_mullo_epi16(hi, m257), 4);
    // For a byte of 255 at strength 128, 4095 * 2039 >> 16 keeps 127 before the colour's share is
    // added. The sum can pass 255; the unsigned pack below caps it, as the minimum does in the
    // scalar tables.
    lo = _mm_add_epi16(_mm_mulhi_epu16(lo, keep), addv);
    hi = _mm_add_epi16(_mm_mulhi_epu16(hi, keep), addv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c + x), _mm_packus_epi16(lo, hi));
  }
  if (x < n) view_TintRowScalar(c + x, n - x, colour, strength);
}
#endif

void view_FogRow(uint32_t* c, const int32_t* d, int n, int32_t f, uint32_t F) {
#if defined(__SSE2__)
  if (g_sse2) return view_FogRowSse2(c, d, n, f, F);
#endif
  view_FogRowScalar(c, d, n, f, F);
}

void view_TintRow(uint32_t* c, int n, uint32_t colour, int32_t strength) {
#if defined(__SSE2__)
  if (g_sse2) return view_TintRowSse2(c, n, colour, strength);
#endif
  view_TintRowScalar(c, n, colour, strength);
}

// Rows of a fog or tint pass per drawing task at the least.
constexpr int kRowsPerTask = 32;

void view_Fog(ViewRecord* v) {
  const int32_t f = fogLevel();
  if (!v || !v->usable || !f) return;
  uint32_t F = 0;
  terr_GetFog(nullptr, &F);
  const int n = v->clipX1 - v->clipX0 + 1;
  // Rows do not overlap, so the pieces need no locking. The lambda captures locals by reference,
  // so workers_Pieces must finish the pieces before it returns.
  workers_Pieces(v->clipY1 - v->clipY0 + 1, kRowsPerTask, [&](int begin, int end) {
    for (int r = v->clipY0 + begin; r < v->clipY0 + end; r++)
      view_FogRow(v->colourRows[r] + v->clipX0, v->depthRows[r] + v->clipX0, n, f, F);
  });
}

void view_UnderwaterTint(ViewRecord* v, uint32_t colour, int32_t strength) {
  if (!v || !v->usable) return;
  const int n = v->clipX1 - v->clipX0 + 1;
  workers_Pieces(v->clipY1 - v->clipY0 + 1, kRowsPerTask, [&](int begin, int end) {
    for (int r = v->clipY0 + begin; r < v->clipY0 + end; r++) view_TintRow(v->colourRows[r] + v->clipX0, n, colour, strength);
  });
}

void view_TintRows(int32_t top, int32_t bottom, uint32_t colour) {
  // Before the first view_Render there is no current view, so the main record is used.
  ViewRecord* v = g_view ? g_view : view_Main();
  if (!v || !v->usable) return;
  top = std::max(top, v->clipY0);
  // bottom is exclusive while clipY1 is inclusive, hence the extra one.
  bottom = std::min(bottom, v->clipY1 + 1);
  for (int r = top; r < bottom; r++) {
    uint32_t* c = v->colourRows[r];
    for (int x = v->clipX0; x <= v->clipX1; x++) {
      uint32_t out = 0;
      // Multiplies each channel, so it can only darken: red 200 under a tint of 255 becomes 199,
      // and under 0 it becomes 0.
      for (int b = 0; b < 32; b += 8) out |= ((((c[x] >> b) & 0xFF) * ((colour >> b) & 0xFF)) >> 8) << b;
      c[x] = out;
    }
  }
}

void view_DrawTracers(ViewRecord* v) {
  if (!v || !v->usable) return;
  if (g_frame.unpausedTicks > 0) round_AgeTracers(g_frame.unpausedTicks);
  // Cleared after use, so a second view drawn before new ticks arrive does not age the tracers
  // again.
  g_frame.unpausedTicks = 0;
  for (int i = 0;; i++) {
    const RoundTracer* t = round_Tracer(i);
    if (!t) break;
    // Up to age 3 the opacity computed below would be 0.
    if (t->age <= 3) continue;
    Point3 a = toCamera(v, t->x0, t->y0, t->z0), b = toCamera(v, t->x1, t->y1, t->z1);
    // Clipping before projection keeps a tracer that starts behind the camera: its end is moved
    // onto the frustum instead of the whole line being lost.
    if (!view_ClipSegment(v, &a, &b)) continue;
    int64_t ax, ay, bx, by;
    int32_t da, db;
    if (project(v, a, 0, &ax, &ay, &da) == VIEW_OUTSIDE) continue;
    if (project(v, b, 0, &bx, &by, &db) == VIEW_OUTSIDE) continue;
    // Opacity goes up by 8 for every 4 ticks of age: age 40 gives 80, and from 128 on the line is
    // solid.
    drawLine(v, ax, ay, bx, by, uint32_t(t->colour), (t->age >> 2) * 8);
  }
}

void view_DrawNameTags() {
  ViewRecord* v = g_view;
  if (!v || (g_frame.settingsFlags & 0x400) || !view_nameTagText) return;
  for (int i = 0; i < g_organics.count; i++) {
    const DrawListEntry& e = g_organics.entries[i];
    const DCB* d = e.object;
    // Entries culled behind terrain have a null object here, so a hidden player shows no tag.
    if (!d || d->team != g_frame.viewerTeam) continue;
    if (g_frame.firstPerson && d == g_frame.cameraTarget) continue;
    // Also leaves out anything with a projected radius of half a pixel or less.
    if (d->name[0] == 0 || e.radius <= 0x8000) continue;
    Point3 p = toCamera(v, d->x, d->y, d->z);
    if (p.x < VIEW_NEAR) continue;
    const int32_t flags = view_ProjectPoint(v, &p, 0);
    if (flags == VIEW_OUTSIDE || flags == VIEW_TOO_NEAR) continue;
    // The top of the object's circle: the entry's radius and the projected y are both 16.16
    // pixels.
    const int64_t sy = (int64_t(p.y) - e.radius) >> 16;
    // Tags are placed on a 640 by 480 grid whatever the buffer size: pixel 640 of a 1280-wide
    // buffer becomes 320. The tag then sits 25 grid rows above the circle.
    const int64_t vx = (int64_t(p.x >> 16)) * 640 / std::max(v->width, 1);
    const int64_t vy = sy * 480 / std::max(v->rows, 1) - 25;
    char name[DCB_NAME_SIZE + 1];
    // The name may fill its field with no terminator, so it is copied and ended here.
    std::memcpy(name, d->name, DCB_NAME_SIZE);
    name[DCB_NAME_SIZE] = 0;
    const uint32_t colour = view_teamColour ? view_teamColour(d->team) : 0xFFFFFFFFu;
    if (g_frame.nameTagMode == 1) view_nameTagText(int32_t(vx), int32_t(vy), colour, name);
    else if (g_frame.nameTagMode == 2) view_nameTagText(int32_t(vx), int32_t(vy), colour, "\x04");
  }
}

void view_DrawMarkerLabels() {
  ViewRecord* v = g_view;
  if (!v || !v->usable) return;
  DCB* markers = dcb_Table(DCB_MARKERS);
  const int32_t count = dcb_TableSize(DCB_MARKERS);
  for (int32_t i = 0; markers && i < count; i++) {
    const DCB* d = &markers[i];
    if (d->itemIndex == 0 || d->name[0] == 0) continue;
    Point3 p = toCamera(v, d->x, d->y, d->z);
    if (p.x < VIEW_NEAR) continue;
    // Saved because the projection replaces p.x with the screen position.
    const int32_t depth = p.x;
    const int32_t flags = view_ProjectPoint(v, &p, 0);
    if (flags == VIEW_OUTSIDE || flags == VIEW_TOO_NEAR) continue;
    const int64_t x = p.x >> 16, y = p.y >> 16;
    // The height in pixels of a pole one unit tall: focal 320 at a depth of 10 units gives 32. The
    // label goes 15 pixels above its top, in buffer pixels rather than the 640 by 480 grid of the
    // name tags.
    const int64_t len = (int64_t(v->focal) << 16) / std::max(depth, 1);
    drawLine(v, x, y, x, y - len, 0xff00ff00u, 255);
    if (view_markerText) {
      char name[DCB_NAME_SIZE + 1];
      std::memcpy(name, d->name, DCB_NAME_SIZE);
      name[DCB_NAME_SIZE] = 0;
      view_markerText(int32_t(x), int32_t(std::clamp<int64_t>(y - len - 15, INT32_MIN, INT32_MAX)), 0xff00ff00u, name);
    }
  }
}

void view_BrightenScopeCircle() {
  ViewRecord* v = g_view;
  if (!v || !v->usable) return;
  // Scales with the buffer: 100 pixels at a width of 640, 200 at 1280.
  const int64_t radius = int64_t(v->width) * 100 / 640;
  const int cx = v->centreX, cy = v->centreY;
  for (int64_t dy = -radius; dy <= radius; dy++) {
    const int64_t row = cy + dy;
    if (row < v->clipY0 || row > v->clipY1) continue;
    // Grows to the widest half row still inside the circle; at the very top and bottom it stays 0,
    // a single pixel.
    int64_t half = 0;
    while ((half + 1) * (half + 1) + dy * dy <= radius * radius) half++;
    const int64_t x0 = std::max<int64_t>(cx - half, v->clipX0), x1 = std::min<int64_t>(cx + half, v->clipX1);
    uint32_t* c = v->colourRows[row];
    // Keeps only green, four times as bright: 40 becomes 160, and 64 or more becomes 255. Red and
    // blue are cleared.
    for (int64_t x = x0; x <= x1; x++) c[x] = std::min<uint32_t>(((c[x] >> 8) & 0xFF) * 4, 255) << 8;
  }
}

// Hardware paths: no hardware driver exists on this platform.
void view_DrawScopeMask() {}
void view_RenderHw(int32_t, int32_t, int32_t, int32_t, ViewRecord*, int) {}

void view_DebugLists() {
  int n = 0;
  for (DrawList* l : {&g_near, &g_far, &g_organics})
    for (int i = 0; i < l->count; i++) n += l->entries[i].object != nullptr;
  (void)n;
}

void view_Render(int32_t mode, int32_t nearDetail, int32_t farDetail, int32_t d, ViewRecord* view, int drawGun) {
  if (!view || !view->usable) return;
  // The drawing threads stay awake from the sky to the tint, so the short
  // passes after the terrain start on every thread at once.
  const WorkersHold hold;
  // Must be set before the gathering and culling below, which take the view from here and not as a
  // parameter.
  g_view = view;
  rast_SetTarget(view, 0x10000, 0, 0, 0);
  scan_BeginScene(view, 0x10000, 0, 0, 0);
  rend_SetView(view);
  rend_SetCountOnly(0);
  // Each nonzero part is about 0.7071 in 16.16, so the direction has unit length and is tilted by
  // 45 degrees.
  const Point3 light{-46340, 0, 46340};
  rend_BeginFrame(&light, 0x8ccc, 0x8000, 0x10000, 0, 0);
  tview_BeginView(mode, nearDetail, farDetail, d, view, g_frame.tick, g_frame.fastTerrain ? 4 : 6);
  rend_ClearAnimCounters();
  view_GatherObjects();
  rend_SetListMode(1);
  view_DrawNearList();
  rend_SetListMode(0);
  // Also works out the horizon, which the first water pass needs to know where to stop.
  tview_DrawSky();
  tview_DrawTerrain();
  // Needs the depth left by the sky and terrain, and has to run before view_DrawVisible reads the
  // lists.
  view_CullBehindTerrain();
  rend_FlushLists();
  view_DrawVisible();
  // At most one of the two water passes draws: this one when the camera is above the surface, the
  // later one when it is at or below it.
  tview_DrawWater(0);
  if (drawGun) player_DrawGun();
  rend_DrawTranslucent();
  tview_DrawWater(1);
  // Tracers write no depth, so the fog that follows treats their pixels by the depth of what lies
  // behind them.
  view_DrawTracers(view);
  view_Fog(view);
  wthr_Draw(view);
  rend_DrawTranslucent();
  const TerrainState* t = terr_State();
  // The same height test as the second water pass. The tint comes last, so it covers the weather
  // and translucent polygons as well.
  if (t->loaded && t->def.water_height != 0 && view->z <= t->def.water_height)
    view_UnderwaterTint(view, tview_UnderwaterColour(), 128);
}
