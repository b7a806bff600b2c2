// Item definitions: one ItemDef per kind of thing in the world, read once at
// start-up from "items.def" (a keyed definition file) into one heap block.
// World objects point at their ItemDef; missions and code name item types by
// their numeric id.
//
// Main thread only.
#pragma once
#include <cstdint>

struct DCB;
struct ModelEntry;  // a loaded model (render/modelbin.h)
struct KsaFile;     // a cached skeleton file (world/ksa.h)
struct PanimTable;  // a loaded animation table (world/ksa.h)
struct StringTable;

using ObjThinkFn = void (*)(DCB* dcb, int32_t event);
using ObjMoveFn = void (*)(DCB* dcb);

// Item types (ItemDef::type).
enum : int32_t {
  ITEM_TYPE_NONE = 0,
  ITEM_TYPE_VEHICLE = 1,
  ITEM_TYPE_DECORATION = 2,
  ITEM_TYPE_PERSON = 3,
  ITEM_TYPE_MARKER = 4,
  ITEM_TYPE_BUILDING = 5,
  ITEM_TYPE_OBJECT = 6,
  ITEM_TYPE_EFFECT = 8,
};

// Attribute bits (ItemDef::attrib), the words of the "attrib:" line.
enum : uint32_t {
  ITEM_ATTR_GOOD = 0x0001,
  ITEM_ATTR_EVIL = 0x0002,
  ITEM_ATTR_AIDATA = 0x0004,
  ITEM_ATTR_FO = 0x0008,
  ITEM_ATTR_MOVECB = 0x0010,
  ITEM_ATTR_POWERUP = 0x0020,
  ITEM_ATTR_FLESH = 0x0040,
  ITEM_ATTR_NOAK = 0x0080,
  ITEM_ATTR_NOTOOL = 0x0100,
  ITEM_ATTR_SNAP = 0x0200,
  ITEM_ATTR_PFOIL = 0x0400,
  ITEM_ATTR_TRAIN = 0x0800,
  ITEM_ATTR_SD = 0x1000,
  ITEM_ATTR_NOCTOOL = 0x2000,
  ITEM_ATTR_4TEAM = 0x4000,
};

constexpr int ITEM_NAME_SIZE = 32;      // display name field
constexpr int ITEM_BEGIN_NAME_MAX = 30; // characters kept from a "begin" line
constexpr int ITEM_FILE_SIZE = 16;      // graphic, husk, chr_file, anim_def
constexpr int ITEM_TAG_SIZE = 8;        // ai_function, move_function
constexpr int ITEM_AMBIENT_SIZE = 12;   // each ambient sound name
constexpr int ITEM_AMBIENTS = 4;

struct ItemDef {
  char name[ITEM_NAME_SIZE];
  int32_t id;  // the file's value minus 100000
  uint32_t attrib;
  int32_t type;
  char graphic[ITEM_FILE_SIZE];
  char husk[ITEM_FILE_SIZE];
  char chr_file[ITEM_FILE_SIZE];
  char anim_def[ITEM_FILE_SIZE];
  // Runtime only: filled when a mission enables the type, cleared at the
  // Game Loop's exit.
  ModelEntry* model;
  ModelEntry* huskModel;
  KsaFile* skeleton;
  PanimTable* animTable;
  char ai_function[ITEM_TAG_SIZE];
  ObjThinkFn think;  // bound by obj_BindItems
  char move_function[ITEM_TAG_SIZE];
  ObjMoveFn move;  // bound by obj_BindItems
  int32_t hp[3];
  int32_t effectLife;
  uint8_t reserved1[52];
  int32_t phrase_set;
  int32_t face_set;
  int32_t acceleration;  // file value x 1024
  int32_t turn_rate;     // ((v x 65536) / 360) >> 6
  int32_t axle_dist;     // 16.16
  char ambient[ITEM_AMBIENTS][ITEM_AMBIENT_SIZE];
  int32_t ambientSound[ITEM_AMBIENTS];  // sound ids of the names, bound by obj_BindItems
  int32_t ambientValue[ITEM_AMBIENTS];
  int32_t interrupt_sound_id;
};

// Frees the old array, then reads the file twice through the definition
// reader with the key (pass 1 counts "begin" lines, pass 2 fills the
// records). Returns 0 when the array cannot be allocated ("Item Defs - Out of
// Memory!" goes to the error log), else 1; a missing file leaves the array
// empty.
int item_LoadDefs(const char* fileName, uint32_t key);
// Frees the array; the count becomes 0.
void item_FreeDefs();
// Index of the first record with the id, or the record count when none has it.
int32_t item_FindById(int32_t id);
// Sets the runtime model, husk, skeleton and animation-table references of
// every record to null.
void item_ClearModels();
// Replaces each record's name by item "STR_ITM%04i" (its id) of group
// "Item Names" when the table has it (cut to 31 characters).
void item_LoadNames(const StringTable* table);

int32_t item_Count();
// The record at index, or null outside 0 .. count-1.
ItemDef* item_Get(int32_t index);

// The phrase sound table: 22 phrase sets of 12 events. The sound id of
// event e (0..11) for the item's phrase set, or 0 when the item has none, the
// event or the set is out of range (entry phrase_set x 12 + e must lie in
// 0..263).
int32_t item_PhraseSound(const ItemDef* def, int32_t event);
