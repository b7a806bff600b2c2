// Effects, explosions, debris, danger zones and loading item models.
#include "world/effects.h"

#include <cstring>

#include "core/math.h"
#include "core/util.h"
#include "world/combat.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/panim.h"
#include "world/round.h"
#include "world/terrain.h"

namespace {

// 1.0 in 16.16, the scale of positions, sizes and speeds here.
constexpr int32_t kOne = 0x10000;

// Item ids by effect kind; kind 0 has none. Ids are not table indexes: dcb_PrepareEffects looks
// them up and keeps the indexes in g_kindItem.
constexpr int32_t kKindItems[FX_KINDS] = {0,    7016, 7015, 7013, 7014, 7001, 7002, 7003, 7004, 7005, 7006, 7007,
                                          7008, 7009, 7010, 7011, 7012, 7017, 7018, 7030, 7023, 7037, 7038, 7044};
constexpr int32_t kBodyItems[] = {5311, 5310, 5313, 5312};

// All zero until dcb_PrepareEffects runs, and dcb_SpawnEffect refuses index 0, so no effect
// appears before that.
int32_t g_kindItem[FX_KINDS];
DangerZone g_zones[FX_ZONES];
int32_t g_zoneCount = 0;
int32_t g_tick = 0;
// Any of these callbacks may be null; each is tested before it is called.
EffectsLoader g_loader{};

enum : int32_t {
  ITEM_ATTACHED = 4046,
  ITEM_SMOKE = 7051,
  ITEM_EMBER = 7052,
  ITEM_DEBRIS_FIRST = 7047,
  SND_EXPLOSION = 50,
  SND_DEBRIS = 800,
};

// Sums are made in 64 bits and clamped here, so a point near the edge of the range sticks there
// instead of wrapping to the other side: 3000000000 becomes 2147483647.
int32_t sat32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

// Square root rounded down, one result bit per round, without floating point. For 10 the bit
// starts at 4: r becomes 4 with 6 left, then bit 1 gives r = 3 with 1 left, and 3 is returned.
// Zero gives 0.
uint64_t isqrt64(uint64_t v) {
  uint64_t r = 0, bit = uint64_t(1) << 62;
  while (bit > v) bit >>= 2;
  while (bit) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return r;
}

int32_t itemIndexOf(int32_t id) {
  const int32_t i = item_FindById(id);
  // An index at or past the item count is taken as "not found".
  return i < item_Count() ? i : -1;
}

bool aboveWater(int32_t z) {
  const int32_t w = move_WaterLevel();
  // INT32_MIN stands for no water, where every height passes. A point exactly at the surface does
  // not.
  return w == INT32_MIN || z > w;
}

// A cleared record of an item at a point, with its handlers.
bool prepare(DCB* d, int32_t itemIndex, int32_t x, int32_t y, int32_t z) {
  // The callers pass uninitialised locals, so this makes each field they do not set zero,
  // references included.
  std::memset(d, 0, sizeof *d);
  ItemDef* def = item_Get(itemIndex);
  // Index 0 would mark the slot as free. The -1 of an unknown id is refused here too, so callers
  // need not test for it.
  if (!def || itemIndex <= 0) return false;
  d->itemIndex = itemIndex;
  d->def = def;
  d->model = def->model;
  d->x = x;
  d->y = y;
  d->z = z;
  d->think = def->think;
  d->move = def->move;
  return true;
}

// Smoke colour of a darkness: from (115, 88, 57) toward black, a little noise.
uint32_t smokeColour(int32_t darkness) {
  const uint32_t r = uint32_t(dcb_Blend(115, 0, darkness)) & 0xFF;
  const uint32_t g = uint32_t(dcb_Blend(88, 0, darkness)) & 0xFF;
  const uint32_t b = uint32_t(dcb_Blend(57, 0, darkness)) & 0xFF;
  // Keeps the colour nonzero at full darkness, where the three channels blend down to 0.
  const uint32_t c = (r << 16 | g << 8 | b) | 1u;
  // Adds 0 to 15 to each channel. The largest sum is 115 + 15 = 130, so no channel carries into
  // the next.
  return c + ((math_Rand() * 17u) & 0x0F0F0Fu);
}

// Spin: roll += k0, k0 decays by 0x100000 toward +-0x400000 keeping its sign.
void spin(DCB* d) {
  // From 0x2000000 the rate takes 28 calls to come down to 0x400000 and then holds. A k0 of 0, as
  // dcb_SpawnSmoke leaves it, becomes 0x400000 after the first call.
  d->roll += uint32_t(d->k[0]);
  int32_t k = d->k[0];
  if (k >= 0) {
    k -= 0x100000;
    if (k < 0x400000) k = 0x400000;
  } else {
    k += 0x100000;
    if (k > -0x400000) k = -0x400000;
  }
  d->k[0] = k;
}

// Growth in proportion to the size, k3 being the shift and k4 the limit. With shift 6, 0x4000
// grows to 0x4100.
void grow(DCB* d) {
  const int32_t shift = d->k[3] & 31;
  int64_t s = int64_t(d->size) + (d->size >> shift);
  if (s > d->k[4]) s = d->k[4];
  d->size = sat32(s);
}

void step(DCB* d) {
  d->x = math_WrapAdd(d->x, d->vx);
  d->y = math_WrapAdd(d->y, d->vy);
  d->z = math_WrapAdd(d->z, d->vz);
}

// True for four ticks, then false for four (4 to 7, 12 to 15), so drag and growth run on half of
// the ticks.
bool slowTick() { return (g_tick & 4) != 0; }

void fire(const CombatShot& shot, DCB* owner, int32_t speed) { round_FireFragment(&shot, owner, speed); }

// Common start of the larger explosions. The fixed seed comes first, so that the effect's draws
// and the fragments' draws after it repeat from one explosion to the next; adding or reordering a
// draw changes the whole pattern.
void recipeHead(int32_t kind, DCB* owner, const CombatShot& s, int32_t blast, bool sound) {
  math_SetSeed(FX_SEED);
  dcb_SpawnEffect(kind, s.x, s.y, s.z);
  round_QueueBlast(blast, s.x, s.y, s.z, owner);
  if (sound) combat_SoundDelayed(SND_EXPLOSION, s.x, s.y, s.z);
  dcb_AddDangerZone(s.x, s.y, s.z, 200 * kOne, 0, 0);
}

}  // namespace

// Null empties the loader, after which dcb_EnableItemType loads no models.
void fx_SetLoader(const EffectsLoader* loader) { g_loader = loader ? *loader : EffectsLoader{}; }
void fx_SetTick(int32_t tick) { g_tick = tick; }

int32_t fx_ModelClass(int32_t type) {
  switch (type) {
    case ITEM_TYPE_VEHICLE: return 1;
    case ITEM_TYPE_DECORATION: return 2;
    case ITEM_TYPE_PERSON: return 3;
    case ITEM_TYPE_BUILDING: return 4;
    case ITEM_TYPE_OBJECT: return 5;
    default: return 0;
  }
}

// Loads what an item needs, and may be called again for the same item. One whose model did not
// load runs through the steps again, which is why the skeleton, animation table and husk are each
// tested on their own.
void dcb_EnableItemType(int32_t i) {
  ItemDef* def = item_Get(i);
  if (!def) {
    util_ErrorLog("Illegal Item Type, dcb_EnableItemType");
    return;
  }
  if (def->model) return;
  if (def->graphic[0] && g_loader.find) {
    int isNew = 0;
    def->model = g_loader.find(def->graphic, fx_ModelClass(def->type), &isNew);
    // Hooks are bound only to a model the loader reports as new, so one shared by several items is
    // not bound twice.
    if (def->model && isNew && g_loader.bindHooks) g_loader.bindHooks(def->model);
  }
  if (def->type == ITEM_TYPE_PERSON) {
    if (def->chr_file[0] && !def->skeleton) def->skeleton = ksa_Get(def->chr_file);
    if (def->anim_def[0] && !def->animTable) def->animTable = panim_Get(def->anim_def, util_GetDefFileKey());
  }
  if (def->husk[0] && !def->huskModel && g_loader.find) {
    int isNew = 0;
    def->huskModel = g_loader.find(def->husk, fx_ModelClass(def->type), &isNew);
    if (def->huskModel && isNew && g_loader.bindHooks) g_loader.bindHooks(def->huskModel);
  }
  if (def->type == ITEM_TYPE_EFFECT) {
    // The spawners start from this life: with the fallback of 60, smoke gets 240 and debris 360.
    const int32_t length = def->model && g_loader.firstPartLength ? g_loader.firstPartLength(def->model) : 0;
    def->effectLife = length > 0 ? length : 60;
  }
}

// Needs the item table and the loader in place: ids are looked up here once, and a later change of
// the table would leave g_kindItem out of date.
void dcb_PrepareEffects() {
  for (int32_t k = 0; k < FX_KINDS; k++) g_kindItem[k] = k == 0 ? -1 : itemIndexOf(kKindItems[k]);
  auto enable = [](int32_t id) {
    const int32_t i = itemIndexOf(id);
    // An id the item table lacks is skipped without the error line dcb_EnableItemType would write.
    if (i >= 0) dcb_EnableItemType(i);
  };
  if (item_Count() > 0) dcb_EnableItemType(0);
  for (int32_t k = 1; k < FX_KINDS; k++) enable(kKindItems[k]);
  for (int32_t id : kBodyItems) enable(id);
  for (int32_t id = 7039; id <= 7043; id++) enable(id);
  for (int32_t id = 7047; id <= 7049; id++) enable(id);
  enable(4046);
  enable(4051);
  for (int32_t id = 4064; id <= 4070; id++) enable(id);
  enable(4075);
  for (int32_t id = 7050; id <= 7053; id++) enable(id);
}

int32_t fx_KindItem(int32_t kind) { return kind >= 0 && kind < FX_KINDS ? g_kindItem[kind] : -1; }

// Builds the record on the stack and hands it to obj_CopyToItems, as the other spawners do. The
// result can be null, so callers must test it.
DCB* dcb_SpawnEffect(int32_t kind, int32_t x, int32_t y, int32_t z) {
  const int32_t item = fx_KindItem(kind);
  if (item <= 0) return nullptr;
  DCB rec;
  if (!prepare(&rec, item, x, y, z)) return nullptr;
  rec.heading = math_Rand() << 16;
  // A draw of 0 gives half size, and 0x8000 gives 1.0.
  rec.size = int32_t(math_Rand()) + 0x8000;
  rec.life = rec.def->effectLife;
  return obj_CopyToItems(&rec, 1);
}

DCB* dcb_SpawnAttachedEffect(DCB* parent, int32_t x, int32_t y, int32_t z) {
  const int32_t item = itemIndexOf(ITEM_ATTACHED);
  DCB rec;
  if (item <= 0 || !prepare(&rec, item, x, y, z)) return nullptr;
  // A checked reference, so it goes stale when the parent's slot is reused instead of naming the
  // newcomer.
  rec.owner = dcb_Ref(parent);
  return obj_CopyToItems(&rec, 0);
}

DCB* dcb_SpawnSmoke(int32_t x, int32_t y, int32_t z, int32_t darkness) {
  if (!aboveWater(z)) return nullptr;
  DCB rec;
  if (!prepare(&rec, itemIndexOf(ITEM_SMOKE), x, y, z)) return nullptr;
  rec.vx = 1;
  rec.roll = math_Rand() << 16;
  rec.size = int32_t((math_Rand() + 0x20000u) >> 4);
  rec.life = sat32(int64_t(rec.def->effectLife) * 4);
  // k1 is the fade counter, 400.0, and k2 its step, -1.125 per move. In obj_MoveSmk2 it falls to
  // 255 on move 129, where the fade starts, and reaches 0 on move 356, where the smoke is freed.
  rec.k[1] = 0x1900000;
  rec.k[2] = -0x12000;
  rec.k[3] = 6;
  rec.k[4] = 0x20000;
  rec.colour = smokeColour(darkness);
  return obj_CopyToItems(&rec, 1);
}

DCB* dcb_SpawnDebris(int32_t x, int32_t y, int32_t z, int32_t kind, int32_t darkness) {
  if (!aboveWater(z)) return nullptr;
  DCB rec;
  if (!prepare(&rec, itemIndexOf(kind == 0 ? ITEM_SMOKE : ITEM_EMBER), x, y, z)) return nullptr;
  // Embers take this handler in place of the item's own. It ages them by countdown and does not
  // read the k1 and k2 set below.
  if (kind != 0) rec.move = obj_ParticleUpdate;
  int32_t s, c;
  math_SinCos(math_Rand() << 16, &s, &c);
  // 768 to 1279, which is about 0.012 to 0.020 units per tick.
  const int32_t speed = int32_t(math_Rand() & 0x1FF) + 768;
  rec.vx = math_MulQ22(c, speed);
  rec.vy = math_MulQ22(s, speed);
  rec.roll = math_Rand() << 16;
  rec.size = int32_t((math_Rand() + 0x10000u) >> 3);
  rec.life = sat32(int64_t(rec.def->effectLife) * 6);
  // Either way round at 1/128 of a turn per tick, which spin then slows.
  rec.k[0] = (math_Rand() & 0x10) ? -0x2000000 : 0x2000000;
  rec.k[1] = 0x1900000;
  rec.k[2] = -0x18000;
  // Grows by 1/32 a step, up to the 3.0 in k4.
  rec.k[3] = 5;
  rec.k[4] = 0x30000;
  rec.colour = smokeColour(darkness);
  return obj_CopyToItems(&rec, 1);
}

// Spawns ordinary debris, then replaces its horizontal velocity in the live slot. The speed is
// 1/16 unit per tick at any distance: for 3 and 4 units the length is 5, so vx is 2457 and vy
// 3276.
DCB* dcb_SpawnDebrisToward(int32_t x, int32_t y, int32_t z, int32_t kind, int32_t darkness, int32_t dx, int32_t dy) {
  DCB* d = dcb_SpawnDebris(x, y, z, kind, darkness);
  if (!d) return nullptr;
  const int64_t l = int64_t(isqrt64(uint64_t(int64_t(dx) * dx) + uint64_t(int64_t(dy) * dy)));
  // No direction to follow, and the division below would be by zero.
  if (l == 0) {
    d->vx = d->vy = 0;
  } else {
    d->vx = int32_t(int64_t(dx) * kOne / l / 16);
    d->vy = int32_t(int64_t(dy) * kOne / l / 16);
  }
  return d;
}

// Leaves a canopy at the person's place and heading, its item chosen by the person's item
// attribute. The person is not changed.
void dcb_DropCanopy(DCB* p) {
  if (!p) return;
  const bool foil = p->def && (p->def->attrib & ITEM_ATTR_PFOIL);
  DCB rec;
  if (!prepare(&rec, itemIndexOf(foil ? 7037 : 7038), p->x, p->y, p->z)) return;
  rec.heading = p->heading;
  rec.size = kOne;
  rec.life = 1800;
  obj_CopyToItems(&rec, 1);
}

void dcb_ImpactEffect(int32_t x, int32_t y, int32_t z) {
  const TerrainState* t = terr_State();
  if (!t || !t->loaded || !t->detailMap) return;
  // Drops the fraction and wraps both coordinates into the map, so points beyond its edge read a
  // repeated cell.
  const int32_t cell = (((y >> 16) & TERR_MASK) * TERR_SIZE) + ((x >> 16) & TERR_MASK);
  const int32_t type = t->types[t->detailMap[cell]].cls;
  struct Row {
    int32_t fx, half, snd;  // half-size in 1/10 units
  };
  // Indexed by surface class. Row 0 only fills the place, as the test below lets 1 to 11 through.
  static constexpr Row kRows[12] = {{0, 0, 0},    {5, 50, 60},  {7, 20, 64}, {9, 20, 58},
                                    {13, 100, 61}, {8, 50, 58},  {6, 100, 60}, {5, 100, 60},
                                    {11, 100, 55}, {5, 50, 60},  {9, 50, 58}, {5, 20, 60}};
  if (type < 1 || type > 11) return;
  const Row& r = kRows[type];
  dcb_SpawnEffect(r.fx, x, y, z);
  // A half-size of 50 gives 327680, which is 5.0 units.
  dcb_AddDangerZone(x, y, z, r.half * kOne / 10, 0, 0);
  combat_Sound(r.snd, x, y, z);
}

// c is a weight out of 256, held to 0..255. The shift rounds down, so 115 toward 0 at 255 reaches
// 0, while 0 toward 255 stops at 254.
int32_t dcb_Blend(int32_t a, int32_t b, int32_t c) {
  if (c < 0) return a;
  if (c > 255) c = 255;
  return int32_t(int64_t(a) + ((int64_t(b - a) * c) >> 8));
}

// Throws debris out of one part's box. Part 0 is refused, and 31 is the last with a bit in
// brokenParts. That bit is only read here; setting it is up to the caller.
void dcb_BreakModelPart(DCB* d, int32_t part, const Point3* force, int32_t x, int32_t y, int32_t z) {
  if (!d || part <= 0 || part >= 32 || !d->def || !force) return;
  if ((d->brokenParts >> part) & 1u) return;
  const CombatGeometry& geo = combat_Geometry();
  Point3 mn, mx;
  uint32_t flags = 0;
  if (!geo.partBox || !geo.partBox(d, part, &mn, &mx, &flags)) return;
  int64_t ext[3] = {int64_t(mx.x) - mn.x, int64_t(mx.y) - mn.y, int64_t(mx.z) - mn.z};
  // Sorts the three extents downward, so the first two span the largest face.
  for (int i = 0; i < 2; i++)
    for (int j = i + 1; j < 3; j++)
      if (ext[j] > ext[i]) {
        const int64_t t = ext[i];
        ext[i] = ext[j];
        ext[j] = t;
      }
  // Twenty pieces per square unit of that face: 2 by 1.5 units gives 60. The limit of 100 is
  // reached at 5 square units.
  int64_t pieces = (20 * ((ext[0] * ext[1]) >> 16)) >> 16;
  if (pieces > 100) pieces = 100;
  if (pieces < 0) pieces = 0;
  // The farthest corner from the blast scales the throw.
  uint64_t l2 = 0;
  for (int c = 0; c < 8; c++) {
    // The bits of c choose the low or high side on each axis: c = 5 is high x, low y, high z.
    const int64_t cx = ((c & 1) ? mx.x : mn.x) - int64_t(x), cy = ((c & 2) ? mx.y : mn.y) - int64_t(y),
                  cz = ((c & 4) ? mx.z : mn.z) - int64_t(z);
    const uint64_t s = uint64_t(cx * cx) + uint64_t(cy * cy) + uint64_t(cz * cz);
    if (s > l2) l2 = s;
  }
  const int64_t L = int64_t(isqrt64(l2));
  for (int64_t n = 0; n < pieces; n++) {
    DCB rec;
    const int32_t item = itemIndexOf(ITEM_DEBRIS_FIRST + int32_t(math_Rand() % 3));
    const int32_t px = sat32(mn.x + ((int64_t(mx.x) - mn.x) * math_Rand() >> 16));
    const int32_t py = sat32(mn.y + ((int64_t(mx.y) - mn.y) * math_Rand() >> 16));
    const int32_t pz = sat32(mn.z + ((int64_t(mx.z) - mn.z) * math_Rand() >> 16));
    if (!prepare(&rec, item, px, py, pz)) continue;
    const int64_t ax = int64_t(px) - x, ay = int64_t(py) - y, az = int64_t(pz) - z;
    const uint64_t a2 = uint64_t(ax * ax) + uint64_t(ay * ay) + uint64_t(az * az);
    const int64_t a = int64_t(isqrt64(a2));
    int64_t factor = 0x2F00;
    // The throw weakens with the square of the distance: full 0x2F00 at the blast, 0x2340 halfway
    // to the farthest corner, 0 at the corner. The product can pass 64 bits, hence the wider type,
    // and the clamp keeps the unsigned difference from wrapping.
    if (l2 > 0) factor = int64_t((unsigned __int128)0x2F00 * (l2 - (a2 < l2 ? a2 : l2)) / l2);
    const int64_t fv[3] = {force->x, force->y, force->z};
    int64_t v[3];
    // The random factor is 61440 to 65535 out of 65536, so pieces differ by up to about 6 percent.
    for (int k = 0; k < 3; k++) v[k] = ((fv[k] * factor >> 16) * (61440 + (math_Rand() & 4095))) >> 16;
    rec.vx = sat32(v[0]);
    rec.vy = sat32(v[1]);
    rec.vz = sat32(v[2]);
    rec.heading = math_Rand() << 16;
    // From 0.5 at the blast to 1.5 at the farthest corner.
    rec.size = sat32((L > 0 ? a * kOne / L : 0) + 0x8000);
    rec.life = 360;
    obj_CopyToItems(&rec, 1);
  }
  combat_Sound(SND_DEBRIS, x, y, z);
}

void obj_Explode(DCB* owner, const CombatShot* shot, int32_t n) {
  if (!shot) return;
  recipeHead(FX_EXPLOSION, owner, *shot, BLAST_SMALL, true);
  if (n < 2) return;
  // Also bounds the loops below when n is huge.
  if (n > ROUND_RING) n = ROUND_RING;
  for (int pass = 0; pass < 2; pass++)
    for (int32_t i = 0; i < n / 2; i++) {
      // A fresh copy for each fragment, so the random angles are added to the original heading and
      // do not pile up.
      CombatShot s = *shot;
      s.heading = shot->heading + (math_Rand() << 16);
      // The first pass keeps the pitch within the half turn from 0; the second uses the whole
      // turn.
      s.pitch = pass == 0 ? math_Rand() << 15 : math_Rand() << 16;
      // Setting bit 8 makes the draw at least 256, so no fragment is slower than 5120.
      fire(s, owner, int32_t((math_Rand() | 0x100) * 20));
    }
}

void dcb_GrenadeExplosion(DCB* owner, const CombatShot* shot) {
  if (!shot) return;
  recipeHead(FX_EXPLOSION, owner, *shot, BLAST_SMALL, true);
  static constexpr int32_t kPitches[4] = {-2, 3, 8, 13};
  CombatShot s = *shot;
  // Only the fragments start 0.2 units higher; the effect and the blast stay at the given point.
  s.z = sat32(int64_t(shot->z) + kOne / 5);
  // A fixed fan of 40 headings by 4 pitches, 160 fragments, from 30 degrees on one side of the
  // heading to 40.2 on the other.
  for (int32_t k = 0; k < 40; k++) {
    // heading - 30 degrees + 1.8 degrees per step, in binary-angle units.
    const int64_t tenths = int64_t(k) * 18 - 300;
    // 2^32 is a full turn, too large for 32-bit arithmetic. A negative angle wraps as it should:
    // -30 degrees becomes 330.
    s.heading = shot->heading + uint32_t(tenths * (int64_t(1) << 32) / 3600);
    for (int32_t p : kPitches) {
      s.pitch = uint32_t(int64_t(p) * (int64_t(1) << 32) / 360);
      fire(s, owner, int32_t((math_Rand() | 0x100) * 60));
    }
  }
}

void dcb_BigExplosion(DCB* owner, const CombatShot* shot, int32_t n) {
  if (!shot) return;
  recipeHead(FX_BIG_EXPLOSION, owner, *shot, BLAST_BIG, true);
  if (n > ROUND_RING) n = ROUND_RING;
  for (int32_t i = 0; i < n; i++) {
    CombatShot s = *shot;
    s.heading = shot->heading + (math_Rand() << 16);
    // Shifted by 14, the pitch stays between level and straight up.
    s.pitch = math_Rand() << 14;
    fire(s, owner, int32_t((math_Rand() | 0x100) * 30));
  }
}

// Adds no fragments and no sound of its own, and replaces the random size the effect was given.
// The blast and the danger zone follow even when the effect could not be spawned.
void dcb_SmallExplosion(DCB* owner, const CombatShot* shot, int32_t size) {
  if (!shot) return;
  math_SetSeed(FX_SEED);
  DCB* e = dcb_SpawnEffect(FX_EXPLOSION, shot->x, shot->y, shot->z);
  if (e) e->size = size;
  round_QueueBlast(BLAST_SMALL, shot->x, shot->y, shot->z, owner);
  dcb_AddDangerZone(shot->x, shot->y, shot->z, 200 * kOne, 0, 0);
}

void fx_Explosion(int32_t kind, DCB* owner, const CombatShot* shot, int32_t n) {
  if (!shot || kind < 0 || kind > 2) return;
  if (n < 0) n = 0;
  if (n > ROUND_RING) n = ROUND_RING;
  // With a broadcast hook set the explosion is handed over whole. Going on would set it off here
  // as well.
  if (combat_Hooks().broadcastExplosion) {
    combat_Hooks().broadcastExplosion(kind, owner, shot, n);
    return;
  }
  // n counts only for kind 0: the grenade has its fixed fan and the big explosion takes 200.
  if (kind == 0) obj_Explode(owner, shot, n);
  else if (kind == 1) dcb_GrenadeExplosion(owner, shot);
  else dcb_BigExplosion(owner, shot, 200);
}

// Zones are kept by the host only and pile up until dcb_ClearDangerZones. Once the table is full,
// further ones are dropped without notice.
void dcb_AddDangerZone(int32_t x, int32_t y, int32_t z, int32_t half, int32_t team, uint32_t flags) {
  if (!combat_IsHost() || g_zoneCount >= FX_ZONES) return;
  // Keeps each minimum at or below its maximum; a negative half-size becomes a single point.
  if (half < 0) half = 0;
  DangerZone& d = g_zones[g_zoneCount++];
  d.flags = flags;
  d.team = team;
  d.xmin = sat32(int64_t(x) - half);
  d.xmax = sat32(int64_t(x) + half);
  d.ymin = sat32(int64_t(y) - half);
  d.ymax = sat32(int64_t(y) + half);
  d.zmin = sat32(int64_t(z) - half);
  d.zmax = sat32(int64_t(z) + half);
}

// Only the count is reset. A pointer from fx_Zone still points into the table, where the next zone
// added may overwrite it.
void dcb_ClearDangerZones() { g_zoneCount = 0; }
int32_t fx_ZoneCount() { return g_zoneCount; }
const DangerZone* fx_Zone(int32_t i) { return i >= 0 && i < g_zoneCount ? &g_zones[i] : nullptr; }

void obj_MoveSmk2(DCB* d) {
  if (!d) return;
  step(d);
  if (slowTick()) {
    d->vz = math_WrapAdd(d->vz, 16);
    // The division drops the fraction, so a speed below 64 loses nothing more and the drift goes
    // on.
    d->vx -= d->vx / 64;
    d->vy -= d->vy / 64;
    grow(d);
  }
  d->k[1] = math_WrapAdd(d->k[1], d->k[2]);
  if (d->k[1] <= 0) {
    dcb_Free(d);
    // dcb_Free has cleared the record, so nothing may be written to it after this.
    return;
  }
  spin(d);
  // 0 is the value used before the fade begins, so the fade itself ends at 1 and does not fall
  // back to 0.
  d->alpha = d->k[1] > 255 * kOne ? 0 : d->k[1] <= kOne ? 1 : d->k[1] >> 16;
}

void obj_ParticleUpdate(DCB* d) {
  if (!d) return;
  step(d);
  if (slowTick()) {
    d->vx -= d->vx / 256;
    d->vy -= d->vy / 256;
    // A particle starting at 0 stops gaining lift at 512, after 32 slow ticks.
    if (d->vz < 512) d->vz += 16;
    grow(d);
    // Colour by age (the ring's tick count): white-yellow, orange, red,
    // black, then gone.
    const int64_t h = int64_t(d->countdown) * 6;
    // Reached at countdown 128, where 128 * 6 = 768. It is tested on slow ticks only, so the end
    // can come a few ticks later.
    if (h > 767) {
      dcb_Free(d);
      return;
    }
    int32_t r, g, b;
    // Position within the current stage of 256. Countdown 50 gives h = 300, the second stage with
    // f = 44, and the colour 244, 170, 53.
    const int32_t f = int32_t(h & 255);
    if (h < 256) {
      r = 255, g = dcb_Blend(255, 192, f), b = dcb_Blend(192, 64, f);
    } else if (h < 512) {
      r = dcb_Blend(255, 192, f), g = dcb_Blend(192, 64, f), b = dcb_Blend(64, 0, f);
    } else {
      r = dcb_Blend(192, 0, f), g = dcb_Blend(64, 0, f), b = 0;
    }
    d->colour = uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255);
  }
  spin(d);
  d->alpha = 255;
}

void obj_MoveGdeb(DCB* d) {
  if (!d) return;
  step(d);
  d->heading += 1u << 24;
  d->pitch += 0x3800000u;
  d->roll += 0x7000000u;
  // Falls 308 faster each tick while above the ground, and is freed at or below it without a
  // bounce.
  if (int64_t(d->z) > terr_GroundHeight(d->x, d->y)) {
    d->vz = math_WrapSub(d->vz, 308);
  } else {
    dcb_Free(d);
  }
}

void obj_MoveShck(DCB* d) {
  if (!d) return;
  // Grows by 1/64 per call, so from size 1.0 it takes about 270 calls to pass 64 and be freed.
  d->size = sat32(int64_t(d->size) + d->size / 64);
  if (d->size > 64 * kOne) dcb_Free(d);
}

void fx_EffectHook(int32_t kind, int32_t x, int32_t y, int32_t z) { dcb_SpawnEffect(kind, x, y, z); }
// The hook passes the team first and the half-size last; both change places on the way.
void fx_NoiseHook(int32_t team, int32_t x, int32_t y, int32_t z, int32_t half) {
  dcb_AddDangerZone(x, y, z, half, team, 0);
}
void fx_AttachedEffectHook(DCB* person, int32_t /*slot*/) {
  if (!person) return;
  // As in fx_Explosion, a broadcast replaces the local spawn.
  if (combat_Hooks().broadcastObjectSpawn)
    combat_Hooks().broadcastObjectSpawn(person, person->x, person->y, person->z);
  else
    dcb_SpawnAttachedEffect(person, person->x, person->y, person->z);
}
void fx_DropParachuteHook(DCB* person) { dcb_DropCanopy(person); }
