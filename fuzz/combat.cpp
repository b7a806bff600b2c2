// Combat on a small world, driven by what messages 9 and 43 and the
// explosion broadcasts carry: rounds of any kind, angle and owner,
// fragments, explosion recipes with any count, effect spawns of any kind,
// blasts, broken parts and weapon fire, with world ticks in between.
#include <cstring>

#include "core/math.h"
#include "core/session.h"
#include "tools/kit/deffile.h"
#include "tools/kit/items.h"
#include "world/ai.h"
#include "world/combat.h"
#include "world/dcb.h"
#include "world/effects.h"
#include "world/fire.h"
#include "world/item.h"
#include "world/los.h"
#include "world/obj.h"
#include "world/round.h"
#include "world/wpn.h"
#include "world_fuzz.h"

namespace {

// One world unit in 16.16 fixed point, so kOne / 4 is a quarter of a unit.
constexpr int32_t kOne = 0x10000;
char g_modelTag;  // any model: a box of half-size 0.5 about the object
// Only the address matters to the callbacks below: they compare o->model with it and never read
// through it, since a single char lies behind it.
ModelEntry* const kModel = reinterpret_cast<ModelEntry*>(&g_modelTag);
ItemDef g_person, g_crate;

// Objects without the tag model are refused. The two parts reported here are the indices 0 and 1
// that part() and partBox() accept, so these must change together.
int model(const DCB* o, int32_t* r, int32_t* parts) {
  if (o->model != kModel) return 0;
  *r = kOne;
  *parts = 2;
  return 1;
}
// Both parts share the object's own position and angles; face() alone sets them apart.
int part(const DCB* o, int32_t p, Matrix34* m) {
  if (p < 0 || p > 1) return 0;
  const PosAngles pa{o->x, o->y, o->z, o->heading, o->pitch, o->roll};
  mat_FromOrientation(m, &pa);
  return 1;
}
int32_t faceCount(const DCB*, int32_t p) { return p == 0 ? 2 : 1; }
// Part 0 is a square at x = +0.5, split along its diagonal into triangles i = 0 and i = 1. Part 1
// is a single two-sided triangle at x = -0.5. The box has no thickness in x and spans the whole
// square in both cases.
int face(const DCB*, int32_t p, int32_t i, LosFace* f) {
  const int32_t h = kOne / 2;
  const int32_t x = p == 0 ? h : -h;
  f->v[0] = {x, -h, -h};
  f->v[1] = i == 0 ? Point3{x, h, -h} : Point3{x, h, h};
  f->v[2] = i == 0 ? Point3{x, h, h} : Point3{x, -h, h};
  f->normal[0] = int16_t(p == 0 ? 0x4000 : -0x4000);
  f->normal[1] = f->normal[2] = 0;
  // Normal and x change sign together, so their product is 0.5 for both parts and one value
  // serves: -32768 / 256 = -128.
  f->distance = -h / 256;
  f->boxMin = {x, -h, -h};
  f->boxMax = {x, h, h};
  f->projection = 2;
  f->material = p == 1 ? LOS_MAT_TWO_SIDED : 0;
  return 1;
}
const LosGeometry kFaces = {model, part, faceCount, face};

// Stacks nine spheres upwards from the person's position, 13107 (0.2 units) apart, the last at
// about 1.6. With a radius of 6554 (0.1) neighbours just touch. A smaller max cuts the stack from
// the top.
int32_t personParts(const DCB* p, CombatPart* parts, int32_t max) {
  const int32_t n = max < 9 ? max : 9;
  for (int32_t i = 0; i < n; i++) {
    const PosAngles pa{p->x, p->y, p->z + i * 13107, p->heading, 0, 0};
    mat_FromOrientation(&parts[i].toWorld, &pa);
    parts[i].centre = {p->x, p->y, p->z + i * 13107};
    parts[i].radius = 6554;
  }
  return n;
}
int partBox(const DCB* o, int32_t p, Point3* mn, Point3* mx, uint32_t* flags) {
  if (o->model != kModel || p < 0 || p > 1) return 0;
  *mn = {o->x - kOne / 2, o->y - kOne / 2, o->z};
  *mx = {o->x + kOne / 2, o->y + kOne / 2, o->z + kOne / 2};
  *flags = p == 1 ? COMBAT_PART_BREAKABLE : 0;
  return 1;
}
int32_t partCount(const DCB* o) { return o->model == kModel ? 2 : 0; }
int muzzle(int32_t, int32_t, Point3* out) {
  *out = {kOne / 4, 0, 0};
  return 1;
}
const CombatGeometry kGeometry = {personParts, partBox, partCount, muzzle, nullptr};

// Frees the object from inside its own damage event, so the caller's pointer may be to a freed
// slot on return. Health -50 still stays, -51 goes.
void thinkMayFree(DCB* d, int32_t event) {
  if (event == OBJ_EV_DAMAGE && d->health < -50) dcb_Free(d);
}

// Builds the items.def image that the target mounts beside the input. The key must be the one
// item_LoadDefs gets there. Ids from 7000 up become effects, the others objects.
std::vector<uint8_t> itemsImage() {
  std::vector<KitItem> items;
  KitItem none;
  none.name = "none";
  none.type = "marker";
  items.push_back(none);
  const int32_t ids[] = {4001, 4033, 4042, 4046, 4048, 7001, 7006, 7013, 7014, 7015, 7023, 7030,
                         7037, 7038, 7047, 7048, 7049, 7051, 7052};
  for (int32_t id : ids) {
    KitItem it;
    it.name = "i" + std::to_string(id);
    it.id = id;
    it.type = id >= 7000 ? "effect" : "object";
    items.push_back(it);
  }
  return kit_DefFileBuild(kit_DefFileText(kit_ItemsLines(items)), true, UTIL_DEF_KEY);
}

// Rebuilds the same scene for each input, random seed included, so that a given input repeats its
// run. Six people stand at x = -6 to 9 in steps of 3, with teams 1 and 2 alternating, and four
// crates at x = -8 to 4 along y = 2.
void world() {
  dcb_ResetWorld();
  obj_Reset();
  math_SetSeed(MATH_RAND_SEED);
  std::memset(&g_person, 0, sizeof g_person);
  g_person.type = ITEM_TYPE_PERSON;
  std::memset(&g_crate, 0, sizeof g_crate);
  g_crate.type = ITEM_TYPE_DECORATION;
  for (int i = 0; i < 6; i++) {
    DCB* d = dcb_At(DCB_ORGANICS, i);
    d->itemIndex = 1;
    d->def = &g_person;
    d->serial = uint32_t(10 + i);
    d->x = (i * 3 - 6) * kOne;
    d->y = (i % 2) * kOne;
    d->z = 0;
    d->health = 100;
    d->team = int16_t(1 + i % 2);
    d->group = int16_t(i % 4);
    d->weapon = 6;
    d->model = kModel;
    d->think = thinkMayFree;
    // Only the first three people get a brain, so the code meets soldiers with and without one.
    if (i < 3) ai_AllocBrain(d);
    dcb_RaiseCount(DCB_ORGANICS, i + 1);
  }
  for (int i = 0; i < 4; i++) {
    // i / 2 is the slot within each table: i = 0 and 2 fill decorations 0 and 1, i = 1 and 3 fill
    // items 0 and 1.
    DCB* d = dcb_At(i % 2 ? DCB_ITEMS : DCB_DECORATIONS, i / 2);
    d->itemIndex = 1;
    d->def = &g_crate;
    d->serial = uint32_t(100 + i);
    d->x = (i * 4 - 8) * kOne;
    d->y = 2 * kOne;
    d->health = 50;
    d->model = kModel;
    d->think = thinkMayFree;
    dcb_RaiseCount(i % 2 ? DCB_ITEMS : DCB_DECORATIONS, i / 2 + 1);
  }
  round_InitAll();
  dcb_ClearDangerZones();
  dcb_PrepareEffects();
}

// Reads four bytes, lowest first, and moves p on. Past the end it supplies zeros and leaves p
// alone, so a cut-off last operation still runs: bytes 01 02 alone give 0x0201.
int32_t word(const uint8_t*& p, const uint8_t* end) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= uint32_t(p < end ? *p++ : 0) << (8 * i);
  return int32_t(v);
}

DCB* anyOwner(int32_t v) {
  // Any world slot, free or not, or none.
  return v < 0 ? nullptr : dcb_FromWorldSlot(v % (DCB_WORLD_SLOTS + 4));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> items = itemsImage();
  worldfuzz::with_entry("input.bin", data, size, [&] {
    item_LoadDefs("items.def", UTIL_DEF_KEY);
    wpn_InitNames(nullptr);
    combat_SetGeometry(&kGeometry, &kFaces);
    combat_SetHooks(nullptr);
    g_session.multiplayer = 0;
    g_session.gameOptions = 0;
    world();
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    int32_t tick = 0;
    while (p < end) {
      const int32_t op = *p++ % 9;
      // The three declarators are evaluated in order, so a, b and c take successive words; a full
      // operation uses 13 bytes.
      const int32_t a = word(p, end), b = word(p, end), c = word(p, end);
      // The remainders keep the sign, so x and y lie within 15.75 units of the origin and z within
      // 3.75. The unsigned multiplication spreads small values of b over the full angle range and
      // may wrap.
      CombatShot shot{(a % 64) * kOne / 4, (b % 64) * kOne / 4, (c % 16) * kOne / 4, uint32_t(b) * 2654435761u,
                      uint32_t(c) << 3};
      switch (op) {
        // The low bits of a and c already chose the position, so the kind and owner come from the
        // bits above.
        case 0: round_Fire(&shot, anyOwner(c >> 8), a >> 8); break;
        case 1: round_FireFragment(&shot, anyOwner(a >> 4), b); break;
        case 2: fx_Explosion(a & 3, anyOwner(b >> 4), &shot, c); break;
        case 3: dcb_SpawnEffect(a, shot.x, shot.y, shot.z); break;
        case 4: round_QueueBlast(a & 7, shot.x, shot.y, shot.z, anyOwner(b)); break;
        case 5: {
          DCB* o = dcb_FromWorldSlot(a & 0x7FF);
          const Point3 force{kOne, 0, 0};
          dcb_BreakModelPart(o, b, &force, shot.x, shot.y, shot.z);
          break;
        }
        case 6: {
          // Slots 6 and 7 are not filled by world(), hence the itemIndex test.
          DCB* d = dcb_At(DCB_ORGANICS, (a & 0xFF) % 8);
          if (d && d->itemIndex) {
            // The weapon number is taken unchecked, negative ones included, and stays on the
            // soldier for later operations.
            d->weapon = b;
            dcb_FireWeapon(d, &shot);
            dcb_FireFromMuzzle(d);
          }
          break;
        }
        case 7: dcb_SmallExplosion(anyOwner(a), &shot, b); break;
        default:
          // Operation 8 advances the world by 1 to 8 ticks.
          for (int i = 0; i < (a & 7) + 1; i++) {
            round_TickHook(tick++);
            round_BlastHook();
          }
          break;
      }
    }
    // Four closing ticks let rounds and blasts from the last operations run, even if the input
    // never chose a tick.
    for (int i = 0; i < 4; i++) {
      round_TickHook(tick++);
      round_BlastHook();
    }
    combat_SetGeometry(nullptr, nullptr);
    dcb_ResetWorld();
    item_FreeDefs();
  }, {{"items.def", items, false}});
  return 0;
}
