// Shared by the two dispatcher fuzz targets: heaps, the item definitions of
// a small world (read through the real item reader from an in-memory
// archive), the message table, and the input's blocks.
//
// Input: byte 0 options, then blocks, each a uint16 length and its bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/session.h"
#include "fuzz/world_fuzz.h"
#include "session/com.h"
#include "tools/kit/deffile.h"
#include "tools/kit/items.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_rules.h"
#include "world/ai.h"
#include "world/dcb.h"
#include "world/item.h"
#include "world/move.h"
#include "world/obj.h"

namespace sessfuzz {

inline void init_once() {
  static bool done = false;
  if (done) return;
  done = true;
  worldfuzz::init_once();
  std::vector<KitItem> items(4);
  items[0].name = "none";
  items[0].type = "marker";
  items[1].name = "soldier";
  items[1].id = 5300;
  items[1].type = "person";
  items[1].attrib = {"good", "aidata"};
  items[1].hp = {100};
  items[2].name = "crate";
  items[2].id = 2000;
  items[2].type = "object";
  items[3].name = "start";
  items[3].id = 6094;
  items[3].type = "marker";
  KitItem mast;  // the targets of the multiplayer sample mission
  mast.name = "mast";
  mast.id = KIT_SAMPLE_MAST_ID;
  mast.type = "building";
  mast.hp = {400, 200};
  items.push_back(mast);
  for (const KitItem& k : kit_RulesItems()) items.push_back(k);
  std::string text = kit_DefFileText(kit_ItemsLines(items));
  worldfuzz::with_entry("items.def", (const uint8_t*)text.data(), text.size(),
                        [] { item_LoadDefs("items.def", 0); });
}

inline DCB* place(DcbTable table, int32_t slot, int32_t itemId, int32_t x) {
  DCB* d = dcb_At(table, slot);
  int32_t index = item_FindById(itemId);
  d->itemIndex = index;
  d->def = item_Get(index);
  d->x = x;
  d->y = x;
  d->heldItem = -1;
  if (table == DCB_ORGANICS) ai_AllocBrain(d);
  dcb_RaiseCount(table, slot + 1);
  return d;
}

// A fresh small world: two guards, three crates, a start marker.
inline void reset_world() {
  dcb_ResetWorld();
  ai_ResetPool();
  obj_Reset();
  move_Reset();
  com_ResetQueues();
  com_InitMessageTable();
  session_Reset();
  place(DCB_ORGANICS, 0, 5300, 1 << 20);
  place(DCB_ORGANICS, 1, 5300, 2 << 20);
  for (int i = 0; i < 3; ++i) place(DCB_ITEMS, i, 2000, i << 18);
  place(DCB_MARKERS, 0, 6094, 3 << 20);
}

// Calls fn(block, length) for each framed block; each block in a buffer of
// its own exact size, so an over-read shows.
template <class Fn>
void for_blocks(const uint8_t* data, size_t size, Fn fn) {
  size_t at = 1;
  while (at + 2 <= size) {
    size_t n = (size_t)data[at] | ((size_t)data[at + 1] << 8);
    at += 2;
    if (n > size - at) n = size - at;
    std::vector<uint8_t> block(data + at, data + at + n);
    fn(block.empty() ? nullptr : block.data(), (int32_t)block.size());
    at += n;
  }
}

}  // namespace sessfuzz
