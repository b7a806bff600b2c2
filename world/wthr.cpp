// Rain, snow and the wind.
#include "world/wthr.h"

#include <cstring>

#include "core/math.h"
#include "render/modelbin.h"
#include "render/rast.h"
#include "render/rend.h"
#include "render/view.h"
#include "shell/app.h"
#include "world/item.h"
#include "world/effects.h"
#include "world/terrain.h"

namespace {

// One shared state holds the weather kind, the wind and a fixed pool of particles. Setting the
// wind derives a per-tick vector, which the update adds to live particles and the drawing uses to
// slant rain streaks. The update must run once per tick because it moves particles by whole-tick
// steps and draws random numbers, while drawing only reads the pool and can run at another rate.
WthrState g_w;

constexpr int32_t kFloorLift = 1024;
constexpr int32_t kBirthHeight = 16 << 16;

// 16.16 of a Q22 product.
int32_t mulQ22(int32_t a, int32_t q22) { return int32_t((int64_t(a) * q22) >> 22); }

}  // namespace

void wthr_SetKind(int32_t kind) { g_w.kind = kind; }

// The derived fields change only here, so degrees and speed must not be written on their own.
void wthr_SetWind(int32_t degrees, int32_t speed) {
  g_w.degrees = degrees;
  g_w.speed = speed;
  // ((90 - degrees) × 65536 / 360) × 65536, as a binary angle.
  const int64_t a = ((int64_t(90) - degrees) * 65536) / 360;
  // The shift keeps the low 32 bits, so degrees outside 0 to 359 wrap: 0 gives 0x40000000, and 450
  // gives 0.
  g_w.angle = uint32_t(uint64_t(a) << 16);
  // Speed × 65536000 overflows 32 bits from speed 33: the product is 64-bit.
  const int64_t c = int64_t(speed) * 65536000 / 234000;
  // Speed 10 gives 2800, about 0.043 units per tick; only speeds in the millions reach the clamp.
  g_w.perTick = c > INT32_MAX ? INT32_MAX : c < INT32_MIN ? INT32_MIN : int32_t(c);
  // The vector points away from where the wind comes from.
  int32_t s = 0, co = 0;
  math_SinCos(g_w.angle, &s, &co);
  g_w.windX = math_WrapNeg(mulQ22(g_w.perTick, co));
  g_w.windY = math_WrapNeg(mulQ22(g_w.perTick, s));
  g_w.halfX = g_w.windX / 2;
  g_w.halfY = g_w.windY / 2;
}

void wthr_SetRandomWind() {
  // Scaling 16 random bits gives 0 to 359 degrees, and the shift below gives speeds 0 to 31.
  const int32_t degrees = int32_t(((math_Rand() & 0xffff) * 360) >> 16);
  const int32_t speed = int32_t((math_Rand() & 0xffff) >> 11);
  wthr_SetWind(degrees, speed);
}

void wthr_Clear() { std::memset(&g_w, 0, sizeof g_w); }

const WthrState* wthr_State() { return &g_w; }

void wthr_Wind(int32_t* x, int32_t* y) {
  if (x) *x = g_w.windX;
  if (y) *y = g_w.windY;
}

int32_t wthr_FloorHeight() {
  const TerrainState* t = terr_State();
  const int32_t water = t && t->loaded ? t->def.water_height : 0;
  return math_WrapAdd(water, kFloorLift);
}

void wthr_Update(int32_t x, int32_t y, int32_t z) {
  g_w.viewX = x;
  g_w.viewY = y;
  g_w.viewZ = z;
  // With any other kind the particles stay alive but frozen, and they resume if rain or snow is
  // set again.
  if (g_w.kind != WTHR_RAIN && g_w.kind != WTHR_SNOW) return;
  const bool rain = g_w.kind == WTHR_RAIN;
  const int32_t fall = rain ? WTHR_RAIN_FALL : WTHR_SNOW_FALL;
  const int limit = rain ? WTHR_RAIN_BIRTHS : WTHR_SNOW_BIRTHS;
  const int32_t floor = wthr_FloorHeight();
  int born = 0;
  for (WthrParticle& p : g_w.particles) {
    if (p.alive) {
      // The test precedes the move, so a particle may sit below the floor for one tick before it
      // splashes. Its slot is refilled on a later update at the earliest.
      if (p.z <= floor) {
        dcb_SpawnEffect(WTHR_SPLASH_EFFECT, p.x, p.y, p.z);
        p.alive = 0;
      } else {
        p.x = math_WrapAdd(p.x, g_w.windX);
        p.y = math_WrapAdd(p.y, g_w.windY);
        p.z = math_WrapSub(p.z, fall);
      }
    } else if (born < limit) {
      born++;
      const uint32_t a = (math_Rand() & 0xffff) << 16;
      // Up to 64.0 from the viewer (the radius is random × 64 in 16.16).
      const int32_t r = int32_t((math_Rand() & 0xffff) * 64);
      int32_t s = 0, c = 0;
      math_SinCos(a, &s, &c);
      p.x = math_WrapAdd(x, mulQ22(r, c));
      p.y = math_WrapAdd(y, mulQ22(r, s));
      p.z = math_WrapAdd(z, kBirthHeight);
      p.alive = 1;
    }
  }
}

namespace {

// Rain streaks: the rain colour at half opacity; never writes depth.
ModelMaterial rainMaterial() {
  ModelMaterial m{};
  m.colour = WTHR_RAIN_COLOUR & 0xffffffu;
  m.alpha = uint8_t(WTHR_RAIN_COLOUR >> 24);
  m.texture = -1;
  return m;
}

void drawStreak(ViewRecord* view, const ModelMaterial* material, const Point3& from, const Point3& to) {
  Point3 a, b;
  mat_TransformPoint(&view->camera, &from, &a);
  mat_TransformPoint(&view->camera, &to, &b);
  // Clipping comes before projection, which replaces both points with screen coordinates and
  // depth.
  if (!view_ClipSegment(view, &a, &b)) return;
  const int32_t fa = view_ProjectPoint(view, &a, 0);
  if (fa == VIEW_OUTSIDE || fa == VIEW_TOO_NEAR) return;
  const int32_t fb = view_ProjectPoint(view, &b, 0);
  if (fb == VIEW_OUTSIDE || fb == VIEW_TOO_NEAR) return;
  PolyVertex va{}, vb{};
  va.sx = a.x;
  va.sy = a.y;
  va.depth = a.z;
  vb.sx = b.x;
  vb.sy = b.y;
  vb.depth = b.z;
  rast_DrawLine(&va, &vb, material);
}

}  // namespace

void wthr_Draw(ViewRecord* view) {
  if (!view || !view->usable) return;
  if (g_w.kind == WTHR_RAIN) {
    const ModelMaterial material = rainMaterial();
    for (const WthrParticle& p : g_w.particles) {
      if (!p.alive) continue;
      // From the drop to half a tick's wind behind it and 0.5 higher.
      const Point3 a{p.x, p.y, p.z};
      const Point3 b{math_WrapSub(p.x, g_w.halfX), math_WrapSub(p.y, g_w.halfY), math_WrapAdd(p.z, 0x8000)};
      drawStreak(view, &material, a, b);
    }
  } else if (g_w.kind == WTHR_SNOW) {
    const int32_t i = item_FindById(WTHR_SNOW_ITEM);
    // Index 0 counts as not found, and without a model no snow is drawn.
    const ItemDef* def = i > 0 && i < item_Count() ? item_Get(i) : nullptr;
    if (!def || !def->model) return;
    const int32_t scale = app_display.renderer == 2 ? (16 << 16) : (2 << 16);
    for (const WthrParticle& p : g_w.particles)
      if (p.alive) rend_DrawSprite(view, def->model, p.x, p.y, p.z, scale);
  }
}
