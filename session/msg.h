// The game protocol's message catalogue: one record per message payload, and
// its layout as a list of wire fields (offset, width, range). One generic
// encoder and one generic decoder walk that list, so every message is written
// and read field by field, little-endian, at its offsets; the decoder refuses
// a payload too short for a field and any field outside its range, and forces
// every text to end inside its field.
//
// Records hold wire values: a field named heading8 is heading>>24, heading16
// is heading>>16; packed positions stay packed (msg_PackPosition and
// msg_UnpackPosition convert).
#pragma once
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>

#include "session/limits.h"
#include "core/bytes.h"

// ---------------------------------------------------------------- helpers

// Packed position: the low bytes of x and y carry bits 16-23 and 8-15 of the
// height above the ground.
struct PackedPos {
  // The values stay signed, and the upper 24 bits keep the sign of the coordinate: -256 is
  // 0xFFFFFF00 and has its low byte free already.
  int32_t x, y;
};
// Clearing the low byte rounds x and y down to a multiple of 256, also below zero: 300 comes back
// as 256, and -1 as -256.
PackedPos msg_PackPosition(int32_t x, int32_t y, int32_t height);
// Gives back x and y with their low bytes cleared, and the height above the
// ground: the x byte sign-extended, or unsigned (message 10) when heightSigned
// is false. The receiver adds the ground height at (x, y).
void msg_UnpackPosition(PackedPos p, bool heightSigned, int32_t* x, int32_t* y, int32_t* height);

// These conversions cut, they do not round: 0x12FFFFFF becomes 0x12 and returns as 0x12000000, so
// one trip can lose almost a whole step.
inline uint8_t msg_Angle8(uint32_t a) { return (uint8_t)(a >> 24); }
inline uint16_t msg_Angle16(uint32_t a) { return (uint16_t)(a >> 16); }
// The cast comes before the shift because a uint8_t would be promoted to a signed int, and 0x80
// shifted by 24 would reach its sign bit.
inline uint32_t msg_AngleFrom8(uint8_t b) { return (uint32_t)b << 24; }
inline uint32_t msg_AngleFrom16(uint16_t h) { return (uint32_t)h << 16; }

// ---------------------------------------------------------------- visitors

// Reads a payload into a record. Every field is checked against the payload
// length and its range; any failure leaves ok false.
struct MsgReader {
  // Borrowed, so the payload must stay alive while the reader is in use; msg_Decode uses it within
  // one call.
  const uint8_t* p;
  int32_t len;
  // Once false it stays false and the later calls return at once, so a layout can list its fields
  // without testing after each one.
  bool ok = true;

  // Without lo and hi the range is that of the type, so such a field is checked for length alone.
  // The name and the trailing array index are ignored here; they are part of the call shape that
  // layouts use for both visitors.
  template <class T>
  void f(int off, const char*, T& field, int64_t lo = (int64_t)std::numeric_limits<T>::min(),
         int64_t hi = (int64_t)std::numeric_limits<T>::max(), int = -1) {
    if (!ok) return;
    // The cast to int keeps the sum signed. With a plain sizeof the comparison would be unsigned,
    // and a negative len would look huge.
    if (off < 0 || off + (int)sizeof(T) > len) {
      ok = false;
      return;
    }
    // 64 bits hold the full int32_t and uint32_t ranges, so one comparison serves all the field
    // types.
    int64_t v;
    // The type of the member sets both wire width and sign, so changing a member's type changes
    // the protocol. Anything that is not 1 or 2 bytes wide is read as 4 bytes, so fields must be
    // 1, 2 or 4 bytes wide.
    if constexpr (sizeof(T) == 1)
      v = std::numeric_limits<T>::is_signed ? (int64_t)(int8_t)p[off] : (int64_t)p[off];
    else if constexpr (sizeof(T) == 2)
      v = std::numeric_limits<T>::is_signed ? (int64_t)rd_s16le(p + off)
                                            : (int64_t)rd_u16le(p + off);
    else
      v = std::numeric_limits<T>::is_signed ? (int64_t)rd_s32le(p + off)
                                            : (int64_t)rd_u32le(p + off);
    // Both bounds are inclusive, which is why index fields pass their count minus one.
    if (v < lo || v > hi) {
      ok = false;
      return;
    }
    field = (T)v;
  }
  // A text field of n bytes; the copy always ends inside the field.
  void s(int off, const char*, char* field, int n) {
    if (!ok) return;
    // The whole field must be present, even when its text would end earlier.
    if (off < 0 || off + n > len) {
      ok = false;
      return;
    }
    std::memcpy(field, p + off, (size_t)n);
    // A text that fills all n bytes loses its last character: a 16-byte name keeps 15. This zero
    // also bounds the strlen that follows.
    field[n - 1] = 0;
    size_t used = std::strlen(field);
    // Clears whatever followed the terminator, so stale bytes from the sender do not travel on in
    // the record and equal texts have equal bytes.
    std::memset(field + used, 0, (size_t)n - used);
  }
  // Copies raw bytes with a length check alone. A record that needs more, such as
  // MsgMissionHeader, adds its own check or fixup.
  void b(int off, const char*, uint8_t* field, int n) {
    if (!ok) return;
    if (off < 0 || off + n > len) {
      ok = false;
      return;
    }
    std::memcpy(field, p + off, (size_t)n);
  }
};

// Writes a record into a zeroed payload buffer.
struct MsgWriter {
  // The writer knows no capacity. The buffer must hold kSize bytes, and the layout's offsets must
  // stay below kSize; msg_Encode tests the former before it creates a writer.
  uint8_t* p;

  // The range arguments are accepted but not applied. A record with a value outside its range is
  // still written, and msg_Decode then refuses it at the other end, so senders must fill records
  // within the ranges.
  template <class T>
  void f(int off, const char*, T& field, int64_t = 0, int64_t = 0, int = -1) {
    // The casts to unsigned keep the bit pattern: an int16_t of -1 goes out as FF FF and is read
    // back as -1.
    if constexpr (sizeof(T) == 1)
      wr_u8(p + off, (uint8_t)field);
    else if constexpr (sizeof(T) == 2)
      wr_u16le(p + off, (uint16_t)field);
    else
      wr_u32le(p + off, (uint32_t)field);
  }
  // Texts are written up to their terminator, at most n-1 characters.
  void s(int off, const char*, char* field, int n) {
    int i = 0;
    // Stopping at n - 1 leaves room for at least one zero, so a member without a terminator is cut
    // and not read past its end.
    for (; i < n - 1 && field[i]; ++i) p[off + i] = (uint8_t)field[i];
    for (; i < n; ++i) p[off + i] = 0;
  }
  // Copies exactly n bytes, zeros included, so the member must be at least that large.
  void b(int off, const char*, uint8_t* field, int n) { std::memcpy(p + off, field, (size_t)n); }
};

// Found by its shape alone: a misspelled fixup still compiles and is silently skipped.
template <class T>
concept MsgHasFixup = requires(T& m) { m.fixup(); };

// The check must be callable on a const record and return something usable as a bool, otherwise
// msg_Decode leaves it out without an error.
template <class T>
concept MsgHasCheck = requires(const T& m) {
  { m.check() } -> std::convertible_to<bool>;
};

// Encodes a record's payload into out (cap bytes); returns the payload size,
// 0 when it does not fit.
template <class T>
int msg_Encode(const T& m, uint8_t* out, int cap) {
  // Tested before the first write, so out is unchanged on failure. Records without payload have
  // kSize 0 and return 0 on success too, so for them the result does not tell success from
  // failure.
  if (!out || cap < T::kSize) return 0;
  // Some layouts leave gaps between or after their fields, as MsgLogin does from byte 24 on.
  // Zeroing first keeps old buffer contents from being sent in them.
  std::memset(out, 0, (size_t)T::kSize);
  // layout is not const because the reader stores through the same references, so the writer works
  // on a copy of the const record.
  T copy = m;
  MsgWriter w{out};
  copy.layout(w);
  return T::kSize;
}

// Decodes a payload of length bytes; false (and *out untouched) when the
// payload is shorter than the layout or a field is outside its range. Longer
// payloads (a received table may say so) are read up to the layout's end.
template <class T>
bool msg_Decode(const uint8_t* payload, int32_t length, T* out) {
  if (!payload || length < T::kSize) {
    // A message without payload may come with a null pointer and length 0, and no byte is read
    // then. A negative length is refused in either case.
    if (T::kSize > 0 || length < 0) return false;
  }
  // Filled apart from *out, so a failure halfway through the layout does not leave the caller with
  // a partly changed record.
  T m{};
  MsgReader r{payload, length};
  m.layout(r);
  if (!r.ok) return false;
  // Runs after the field ranges have passed, so a check can rely on them, for example on first and
  // count not being negative in the batch messages.
  if constexpr (MsgHasCheck<T>) {
    if (!m.check()) return false;
  }
  // Last, because it changes the record: check sees the bytes as they were received.
  if constexpr (MsgHasFixup<T>) m.fixup();
  *out = m;
  return true;
}

// ---------------------------------------------------------------- records

#define MSG_DEF(ID, SIZE)                \
  static constexpr int kId = (ID);       \
  static constexpr int kSize = (SIZE);

// Messages without payload: 2, 4, 13, 25, 29, 31, 40, 44, 45, 46, 50, 51, 68, 71.
template <int ID>
struct MsgNoPayload {
  // With kSize 0 and an empty layout the record reads and writes nothing. The id is a template
  // argument, so two such messages are still different types.
  MSG_DEF(ID, 0)
  template <class V>
  void layout(V&) {}
};
using MsgSetupRequest = MsgNoPayload<2>;
using MsgWorldRequest = MsgNoPayload<4>;
using MsgSetupEnd = MsgNoPayload<13>;
using MsgWorldEnd = MsgNoPayload<25>;
using MsgAmmoRefilled = MsgNoPayload<29>;
using MsgItemsRefilled = MsgNoPayload<31>;
using MsgRemovePlaced = MsgNoPayload<40>;
using MsgFireMissionRequest = MsgNoPayload<44>;
using MsgFireMissionGranted = MsgNoPayload<45>;
using MsgFireMissionDenied = MsgNoPayload<46>;
using MsgWaiting = MsgNoPayload<50>;
using MsgWaitBeat = MsgNoPayload<51>;
using MsgKicked = MsgNoPayload<68>;
using MsgEndCommand = MsgNoPayload<71>;

// Payloads the game keeps as opaque bytes (never read field by field): 5, 19
// from the client, 61, 63, 65, 70, 73, 74.
template <int ID, int SIZE>
struct MsgOpaque {
  // The size is both the array length and the least payload length the decoder accepts; extra
  // bytes behind it are ignored.
  MSG_DEF(ID, SIZE)
  uint8_t data[SIZE];
  template <class V>
  void layout(V& v) {
    // One raw copy, so any content of sufficient length is valid.
    v.b(0, "data", data, SIZE);
  }
};
using MsgUnused5 = MsgOpaque<5, 18>;
using MsgRespawnRequest = MsgOpaque<19, 16>;
using MsgGammaTable = MsgOpaque<61, 256>;
using MsgCommandWord = MsgOpaque<63, 10>;
using MsgLeave = MsgOpaque<65, 2>;
using MsgClientProbe = MsgOpaque<70, 8>;
using MsgUnused73 = MsgOpaque<73, 256>;
using MsgUnused74 = MsgOpaque<74, 13>;

struct MsgTableChunk {
  // Chunk numbers 0 to 7 with 128 bytes each give room for 1024 bytes in total.
  MSG_DEF(1, 132)
  int32_t chunk;
  uint8_t data[128];
  template <class V>
  void layout(V& v) {
    v.f(0, "chunk", chunk, 0, 7);
    v.b(4, "data", data, 128);
  }
};

// The mission header record as the server holds it. Its world variant and
// its object counts are checked; its texts are forced to end in their fields.
struct MsgMissionHeader {
  // The bytes are kept in wire form, not split into members, so code that needs a value reads it
  // at its offset with the little-endian helpers.
  MSG_DEF(3, 520)
  uint8_t header[520];
  template <class V>
  void layout(V& v) {
    v.b(0, "header", header, 520);
  }
  // Reads the variant and the four counts; fixup writes to other bytes, so a header that passed
  // still passes afterwards.
  bool check() const;
  void fixup();  // ends the header's texts inside their fields
  // Reads the bytes on each call and does no range test, so the result is a usable index only for
  // a header that has passed check.
  int32_t worldVariant() const { return rd_s32le(header + 0x74); }
};

// The wire record is packed: flags ends at 25 and x starts at 26, which is no multiple of 4. The
// struct has its own padding, so it cannot be copied to or from a payload as a block.
struct MsgSoldierRecord {
  MSG_DEF(7, 52)
  int16_t organic, itemId;
  int32_t serial;
  char name[16];
  int16_t flags;
  int32_t x, y, z, heading;
  uint8_t team, face, aiWeapon, loadout[5], voice, netId;
  template <class V>
  void layout(V& v) {
    v.f(0, "organic", organic, 0, kNumOrganics - 1);
    // kMaxItemId and kMaxTeam are the largest allowed values, while the kNum constants are counts
    // and need the minus one.
    v.f(2, "itemId", itemId, 0, kMaxItemId);
    v.f(4, "serial", serial);
    v.s(8, "name", name, 16);
    v.f(24, "flags", flags);
    v.f(26, "x", x);
    v.f(30, "y", y);
    v.f(34, "z", z);
    v.f(38, "heading", heading);
    v.f(42, "team", team, 0, kMaxTeam);
    v.f(43, "face", face);
    v.f(44, "aiWeapon", aiWeapon, 0, kNumPlayerWeapons - 1);
    // Five single bytes at 45 to 49, followed directly by voice at 50. One choice out of range
    // refuses the whole record.
    for (int i = 0; i < 5; ++i) v.f(45 + i, "loadout", loadout[i], 0, kNumWeaponChoices - 1, i);
    v.f(50, "voice", voice, 0, 1);
    v.f(51, "netId", netId);
  }
};

// Unlike in MsgSoldierRecord, the heading here takes two bytes, so the two records do not share
// offsets beyond the first fields.
struct MsgItemRecord {
  MSG_DEF(8, 46)
  int16_t item, itemId;
  char name[16];
  int32_t flags, x, y, z, brokenParts;
  int16_t heading16, pitch16;
  uint8_t team, k0;
  template <class V>
  void layout(V& v) {
    v.f(0, "item", item, 0, kNumItems - 1);
    v.f(2, "itemId", itemId, 0, kMaxItemId);
    v.s(4, "name", name, 16);
    v.f(20, "flags", flags);
    v.f(24, "x", x);
    v.f(28, "y", y);
    v.f(32, "z", z);
    v.f(36, "brokenParts", brokenParts);
    v.f(40, "heading16", heading16);
    v.f(42, "pitch16", pitch16);
    v.f(44, "team", team, 0, kMaxTeam);
    v.f(45, "k0", k0);
  }
};

// heading16 is unsigned and pitch16 signed, so the same bytes 00 F0 mean 61440 in the one and
// -4096 in the other. px and py are packed and need msg_UnpackPosition before use as coordinates.
struct MsgRoundFired {
  MSG_DEF(9, 15)
  int32_t px, py;
  int16_t shooter;
  uint16_t heading16;
  int16_t pitch16;
  uint8_t roundKind;
  template <class V>
  void layout(V& v) {
    v.f(0, "px", px);
    v.f(4, "py", py);
    v.f(8, "shooter", shooter, 0, kNumOrganics - 1);
    v.f(10, "heading16", heading16);
    v.f(12, "pitch16", pitch16);
    v.f(14, "roundKind", roundKind, 0, kNumRoundKinds - 1);
  }
};

// px and py carry the height in their low bytes. For this message it has to be unpacked with
// heightSigned false, or heights of 0x800000 and above turn negative.
struct MsgOwnPosition {
  MSG_DEF(10, 16)
  int32_t counter, px, py;
  uint8_t heading8, pitch8, weapon, control;
  template <class V>
  void layout(V& v) {
    v.f(0, "counter", counter);
    v.f(4, "px", px);
    v.f(8, "py", py);
    v.f(12, "heading8", heading8);
    v.f(13, "pitch8", pitch8);
    v.f(14, "weapon", weapon, 0, kNumPlayerWeapons - 1);
    v.f(15, "control", control);
  }
};

// 11 from the client: join info.
struct MsgJoinInfo {
  // Bytes 64 to 137 and 170 to 177 belong to no field: they are sent as zeros and ignored on
  // receipt, but the payload must still have all 178 bytes.
  MSG_DEF(11, 178)
  char name[32], name2[32];
  uint32_t crc[8];
  template <class V>
  void layout(V& v) {
    v.s(0, "name", name, 32);
    v.s(32, "name2", name2, 32);
    // The bounds span the full uint32_t range and refuse nothing. They are spelled out because the
    // index i comes after them in the argument list.
    for (int i = 0; i < 8; ++i) v.f(138 + 4 * i, "crc", crc[i], 0, 0xFFFFFFFFll, i);
  }
};

// 11 from the server: start position and insertion points.
struct MsgStartPosition {
  // The fields fill bytes 64 to 137, exactly the stretch between the texts and the crc values that
  // MsgJoinInfo leaves unused; the rest is zero when sent.
  MSG_DEF(11, 178)
  int16_t x, y, z;
  uint16_t heading16;
  int16_t count;
  int16_t points[16], names[16];
  template <class V>
  void layout(V& v) {
    v.f(64, "x", x);
    v.f(66, "y", y);
    v.f(68, "z", z);
    v.f(70, "heading16", heading16);
    v.f(72, "count", count, 0, kMaxInsertionPoints);
    // All 16 entries are checked, whatever count says, so the unused ones must be in range too.
    // Zero is accepted.
    for (int i = 0; i < 16; ++i) v.f(74 + 2 * i, "points", points[i], 0, kNumObjects - 1, i);
    for (int i = 0; i < 16; ++i) v.f(106 + 2 * i, "names", names[i], 0, 32767, i);
  }
};

// Takes 23 bytes on the wire (2 + 2 + 4 * 4 + 3), fewer than the padded struct, so records are
// placed by the stride in the layout and not by sizeof.
struct DecorationRec {
  int16_t itemId, heading16;
  int32_t x, y, z, brokenParts;
  uint8_t team, flags, k0;
};

struct MsgDecorationBatch {
  // 4 bytes of head and 10 records of 23 bytes make 234. The size is fixed, so a batch with a
  // single record is just as long.
  MSG_DEF(12, 234)
  int16_t first, count;
  DecorationRec rec[10];
  template <class V>
  void layout(V& v) {
    v.f(0, "first", first, 0, kNumDecorations - 1);
    v.f(2, "count", count, 0, kMaxBatchRecords);
    // Unused records behind count are read and checked as well, so a sender should leave them
    // zeroed rather than uninitialised.
    for (int i = 0; i < 10; ++i) {
      int o = 4 + 23 * i;
      DecorationRec& r = rec[i];
      v.f(o + 0, "itemId", r.itemId, 0, kMaxItemId, i);
      v.f(o + 2, "heading16", r.heading16, INT16_MIN, INT16_MAX, i);
      v.f(o + 4, "x", r.x, INT32_MIN, INT32_MAX, i);
      v.f(o + 8, "y", r.y, INT32_MIN, INT32_MAX, i);
      v.f(o + 12, "z", r.z, INT32_MIN, INT32_MAX, i);
      v.f(o + 16, "brokenParts", r.brokenParts, INT32_MIN, INT32_MAX, i);
      v.f(o + 20, "team", r.team, 0, kMaxTeam, i);
      v.f(o + 21, "flags", r.flags, 0, 255, i);
      v.f(o + 22, "k0", r.k0, 0, 255, i);
    }
  }
  // The range of first alone does not keep the run inside the table. With first at kNumDecorations
  // - 1, count 1 still fits and count 2 is refused. The sum is formed as int, so two int16_t
  // values cannot overflow it.
  bool check() const { return first + count <= kNumDecorations; }
};

// heading16 and speed are four bytes wide here, in contrast to the two-byte heading16 of
// DecorationRec. The record still comes to 23 bytes: 2 + 12 + 4 + 1 + 4.
struct MarkerRec {
  int16_t itemId;
  int32_t x, y, z, heading16;
  uint8_t team;
  int32_t speed;
};

// Has the same size and stride as MsgDecorationBatch but other offsets inside a record, so the two
// layouts have to be maintained separately.
struct MsgMarkerBatch {
  MSG_DEF(38, 234)
  int16_t first, count;
  MarkerRec rec[10];
  template <class V>
  void layout(V& v) {
    v.f(0, "first", first, 0, kNumMarkers - 1);
    v.f(2, "count", count, 0, kMaxBatchRecords);
    for (int i = 0; i < 10; ++i) {
      int o = 4 + 23 * i;
      MarkerRec& r = rec[i];
      v.f(o + 0, "itemId", r.itemId, 0, kMaxItemId, i);
      v.f(o + 2, "x", r.x, INT32_MIN, INT32_MAX, i);
      v.f(o + 6, "y", r.y, INT32_MIN, INT32_MAX, i);
      v.f(o + 10, "z", r.z, INT32_MIN, INT32_MAX, i);
      v.f(o + 14, "heading16", r.heading16, INT32_MIN, INT32_MAX, i);
      v.f(o + 18, "team", r.team, 0, kMaxTeam, i);
      v.f(o + 19, "speed", r.speed, INT32_MIN, INT32_MAX, i);
    }
  }
  // Keeps the last marker written, first + count - 1, inside the table; a count of 0 passes.
  bool check() const { return first + count <= kNumMarkers; }
};

// Here the heading comes before the index, and x, y and z are full 32-bit values, not a packed
// pair.
struct MsgSoldierState {
  MSG_DEF(14, 18)
  int16_t heading16, organic;
  int32_t x, y, z;
  uint8_t flags, speed;
  template <class V>
  void layout(V& v) {
    v.f(0, "heading16", heading16);
    v.f(2, "organic", organic, 0, kNumOrganics - 1);
    v.f(4, "x", x);
    v.f(8, "y", y);
    v.f(12, "z", z);
    v.f(16, "flags", flags);
    v.f(17, "speed", speed);
  }
};

// The compact form: position and height share 8 bytes and the angles take one byte each. organic
// and weapon have no range here, so the decoder lets every byte value through and a handler that
// indexes with them must apply its own limit.
struct MsgSoldierUpdate {
  MSG_DEF(15, 14)
  uint8_t organic, flags, heading8, pitch8;
  int32_t px, py;
  uint8_t control, weapon;  // control: the animation slot while dying
  template <class V>
  void layout(V& v) {
    v.f(0, "organic", organic);
    v.f(1, "flags", flags);
    v.f(2, "heading8", heading8);
    v.f(3, "pitch8", pitch8);
    v.f(4, "px", px);
    v.f(8, "py", py);
    v.f(12, "control", control);
    v.f(13, "weapon", weapon);
  }
};

// The index runs over kNumObjects, not over one kind such as kNumItems, so it must not be used
// directly in a table of a single kind.
struct MsgObjectRemoved {
  MSG_DEF(16, 2)
  int16_t object;
  template <class V>
  void layout(V& v) {
    v.f(0, "object", object, 0, kNumObjects - 1);
  }
};

// life is held to the range of an animation slot index, so a value such as -1 is refused.
struct MsgObjectKilled {
  MSG_DEF(17, 4)
  int16_t object, life;
  template <class V>
  void layout(V& v) {
    v.f(0, "object", object, 0, kNumObjects - 1);
    v.f(2, "life", life, 0, kNumAnimSlots - 1);
  }
};

// 19 from the server: respawn.
struct MsgRespawn {
  // The same size as the client's 16 opaque bytes with this id. Only organic can make the content
  // invalid; the other fields accept their full range.
  MSG_DEF(19, 16)
  int16_t organic, animStart;
  int32_t x, y, z;
  template <class V>
  void layout(V& v) {
    v.f(0, "organic", organic, 0, kNumOrganics - 1);
    v.f(2, "animStart", animStart);
    v.f(4, "x", x);
    v.f(8, "y", y);
    v.f(12, "z", z);
  }
};

// Unsigned, so FF FF is read as 65535 and not as -1; code that compares sequence values has to
// allow for 16 bits.
struct MsgAck {
  MSG_DEF(20, 2)
  uint16_t seq;
  template <class V>
  void layout(V& v) {
    v.f(0, "seq", seq);
  }
};

// The blocks follow each other without gaps: 10 bytes of scores, two times 5, 64 players and 16
// bytes of best values end at 100, where ownScore starts.
struct MsgTeamScores {
  MSG_DEF(21, 105)
  int16_t teamScore[5];
  uint8_t teamHill[5], teamFlags[5];
  uint8_t players[64];
  int16_t best[8];
  int16_t ownScore;
  uint8_t flags, numPlayers, numTeams;
  template <class V>
  void layout(V& v) {
    for (int i = 0; i < 5; ++i) v.f(0 + 2 * i, "teamScore", teamScore[i], INT16_MIN, INT16_MAX, i);
    for (int i = 0; i < 5; ++i) v.f(10 + i, "teamHill", teamHill[i], 0, 255, i);
    for (int i = 0; i < 5; ++i) v.f(15 + i, "teamFlags", teamFlags[i], 0, 255, i);
    for (int i = 0; i < 64; ++i) v.f(20 + i, "players", players[i], 0, 255, i);
    for (int i = 0; i < 8; ++i) v.f(84 + 2 * i, "best", best[i], INT16_MIN, INT16_MAX, i);
    v.f(100, "ownScore", ownScore);
    v.f(102, "flags", flags);
    v.f(103, "numPlayers", numPlayers, 0, kMaxScorePlayers);
    // Below 2 is refused, so a record that was only zeroed can be encoded but does not decode;
    // numTeams has to be set.
    v.f(104, "numTeams", numTeams, 2, 4);
  }
};

struct MsgObjectQuery {
  MSG_DEF(23, 2)
  int16_t object;
  template <class V>
  void layout(V& v) {
    v.f(0, "object", object, 0, kNumObjects - 1);
  }
};

// Describes an object of whatever kind in one format, so itemType and itemId come right after the
// index. itemType has no range here and accepts every byte value.
struct MsgObjectRecord {
  MSG_DEF(24, 52)
  int16_t object, itemId;
  uint8_t itemType, team;
  int16_t flags;
  int32_t serial;
  char name[16];
  int32_t x, y, z;
  int16_t heading16, pitch16;
  uint8_t face, loadout[5], voice, netId;
  template <class V>
  void layout(V& v) {
    v.f(0, "object", object, 0, kNumObjects - 1);
    v.f(2, "itemId", itemId, 0, kMaxItemId);
    v.f(4, "itemType", itemType);
    v.f(5, "team", team, 0, kMaxTeam);
    v.f(6, "flags", flags);
    v.f(8, "serial", serial);
    v.s(12, "name", name, 16);
    v.f(28, "x", x);
    v.f(32, "y", y);
    v.f(36, "z", z);
    v.f(40, "heading16", heading16);
    v.f(42, "pitch16", pitch16);
    v.f(44, "face", face);
    for (int i = 0; i < 5; ++i) v.f(45 + i, "loadout", loadout[i], 0, kNumWeaponChoices - 1, i);
    v.f(50, "voice", voice, 0, 1);
    v.f(51, "netId", netId);
  }
};

// A negative or overlong delay is refused, so a handler never gets a wait beyond kMaxDelay from a
// decoded record.
struct MsgDelay {
  MSG_DEF(26, 4)
  int32_t delay;
  template <class V>
  void layout(V& v) {
    v.f(0, "delay", delay, 0, kMaxDelay);
  }
};

struct MsgGameFlags {
  MSG_DEF(27, 4)
  uint32_t flags;
  template <class V>
  void layout(V& v) {
    v.f(0, "flags", flags);
  }
};

// Four independent bytes without ranges, so every 4-byte payload is valid.
struct MsgOwnStatus {
  MSG_DEF(28, 4)
  uint8_t flags, carried, seconds, breath64;
  template <class V>
  void layout(V& v) {
    v.f(0, "flags", flags);
    v.f(1, "carried", carried);
    v.f(2, "seconds", seconds);
    v.f(3, "breath64", breath64);
  }
};

// The rows are stored by column: row i is spread over organic[i], score[i], deaths[i] and
// kills[i]. All 70 rows are always sent, and count tells how many of them hold data.
struct MsgScoreboard {
  MSG_DEF(30, 409)
  uint8_t winner, count, replay, numTeams;
  uint8_t organic[70];
  int16_t score[70];
  uint8_t deaths[70], kills[70];
  int16_t teamScore[5], teamDeaths[5], teamKills[5];
  int32_t teamShots[5];
  uint8_t teamCaptures[5];
  template <class V>
  void layout(V& v) {
    v.f(0, "winner", winner, 0, 4);
    v.f(1, "count", count, 0, kMaxScoreboardRows);
    v.f(2, "replay", replay);
    // As in MsgTeamScores, a zeroed record is refused until this is set.
    v.f(3, "numTeams", numTeams, 2, 4);
    for (int i = 0; i < 70; ++i) v.f(4 + i, "organic", organic[i], 0, 255, i);
    for (int i = 0; i < 70; ++i) v.f(74 + 2 * i, "score", score[i], INT16_MIN, INT16_MAX, i);
    for (int i = 0; i < 70; ++i) v.f(214 + i, "deaths", deaths[i], 0, 255, i);
    for (int i = 0; i < 70; ++i) v.f(284 + i, "kills", kills[i], 0, 255, i);
    for (int i = 0; i < 5; ++i) v.f(354 + 2 * i, "teamScore", teamScore[i], INT16_MIN, INT16_MAX, i);
    for (int i = 0; i < 5; ++i) v.f(364 + 2 * i, "teamDeaths", teamDeaths[i], INT16_MIN, INT16_MAX, i);
    for (int i = 0; i < 5; ++i) v.f(374 + 2 * i, "teamKills", teamKills[i], INT16_MIN, INT16_MAX, i);
    // The one team column with four bytes per entry: 384 + 5 * 4 = 404, where teamCaptures begins.
    for (int i = 0; i < 5; ++i) v.f(384 + 4 * i, "teamShots", teamShots[i], INT32_MIN, INT32_MAX, i);
    for (int i = 0; i < 5; ++i) v.f(404 + i, "teamCaptures", teamCaptures[i], 0, 255, i);
  }
};

struct MsgCannedEvent {
  MSG_DEF(32, 7)
  uint8_t kind, a, b;
  int16_t x16, y16;
  template <class V>
  void layout(V& v) {
    // Starts at 1, so kNumCannedEvents itself is valid and a zeroed record is not. A table indexed
    // from 0 needs kind - 1.
    v.f(0, "kind", kind, 1, kNumCannedEvents);
    v.f(1, "a", a);
    v.f(2, "b", b);
    v.f(3, "x16", x16);
    v.f(5, "y16", y16);
  }
};

// Three full coordinates with their low bytes intact, so they must not go through
// msg_UnpackPosition.
struct MsgAimPoint {
  MSG_DEF(33, 12)
  int32_t x, y, z;
  template <class V>
  void layout(V& v) {
    v.f(0, "x", x);
    v.f(4, "y", y);
    v.f(8, "z", z);
  }
};

// The fields end at byte 24 of 40. The remaining 16 bytes are sent as zeros, and a payload that
// stops after the fields is still refused as too short.
struct MsgLogin {
  MSG_DEF(34, 40)
  int32_t reserved0, build, version, reserved1, reserved2, reserved3;
  template <class V>
  void layout(V& v) {
    v.f(0, "reserved0", reserved0);
    v.f(4, "build", build);
    v.f(8, "version", version);
    v.f(12, "reserved1", reserved1);
    v.f(16, "reserved2", reserved2);
    v.f(20, "reserved3", reserved3);
  }
};

// The result takes the first 4 bytes of 20; the others are zero when sent and skipped when read.
struct MsgLoginReply {
  MSG_DEF(35, 20)
  int32_t result;
  template <class V>
  void layout(V& v) {
    v.f(0, "result", result);
  }
};

// Signed and without a range, so a handler can receive a negative number of seconds.
struct MsgTimeLeft {
  MSG_DEF(36, 2)
  int16_t seconds;
  template <class V>
  void layout(V& v) {
    v.f(0, "seconds", seconds);
  }
};

struct MsgEventSound {
  MSG_DEF(37, 2)
  uint8_t organic, event;
  template <class V>
  void layout(V& v) {
    v.f(0, "organic", organic);
    v.f(1, "event", event, 0, kNumPhraseEvents - 1);
  }
};

// object may be -1 beside the valid indexes, so a handler has to test for it before it looks the
// object up.
struct MsgExplosion {
  MSG_DEF(39, 18)
  int16_t object;
  int32_t x, y, z;
  int16_t heading16;
  uint8_t kind, strength;
  template <class V>
  void layout(V& v) {
    v.f(0, "object", object, -1, kNumObjects - 1);
    v.f(2, "x", x);
    v.f(6, "y", y);
    v.f(10, "z", z);
    v.f(14, "heading16", heading16);
    v.f(16, "kind", kind, 0, kNumExplosionKinds - 1);
    v.f(17, "strength", strength);
  }
};

// The common head of the moving-item messages 41, 52 to 56 and 79.
struct MovingHead {
  // Fills bytes 0 to 15, so the messages that embed it start their own fields at 16. A change here
  // moves or breaks all of them at once.
  int16_t item;
  int32_t x, y, z;
  uint8_t heading8, flags;
  template <class V>
  void layout(V& v) {
    v.f(0, "item", item, 0, kNumItems - 1);
    v.f(2, "x", x);
    v.f(6, "y", y);
    v.f(10, "z", z);
    v.f(14, "heading8", heading8);
    v.f(15, "flags", flags);
  }
};

struct MsgItemMoved {
  MSG_DEF(41, 16)
  MovingHead h;
  template <class V>
  void layout(V& v) {
    // The head is the entire message.
    h.layout(v);
  }
};

// Identical on the wire to MsgItemMoved; the id alone tells the two apart.
struct MsgItemPushed {
  MSG_DEF(79, 16)
  MovingHead h;
  template <class V>
  void layout(V& v) {
    h.layout(v);
  }
};

// The last field ends at byte 20 of 24, and the three bytes after it are sent as zeros.
struct MsgVehicleMoved {
  MSG_DEF(52, 24)
  MovingHead h;
  // Signed 16-bit fields, unlike the heading8 fields, which are single unsigned bytes.
  int16_t speed8, targetSpeed8;
  uint8_t targetHeading8;
  template <class V>
  void layout(V& v) {
    h.layout(v);
    v.f(16, "speed8", speed8);
    v.f(18, "targetSpeed8", targetSpeed8);
    v.f(20, "targetHeading8", targetHeading8);
  }
};

// Agrees with MsgVehicleMoved up to targetHeading8 at 20, then uses all the bytes up to 27.
struct MsgHelicopterMoved {
  MSG_DEF(53, 28)
  MovingHead h;
  int16_t speed8, targetSpeed8;
  uint8_t targetHeading8, k0_22, k4, k13_24, k14_24;
  // Signed, in contrast to the bytes around them: FF is read as -1 here and as 255 in k4.
  int8_t k5_4, k6_4;
  uint8_t k15;
  template <class V>
  void layout(V& v) {
    h.layout(v);
    v.f(16, "speed8", speed8);
    v.f(18, "targetSpeed8", targetSpeed8);
    v.f(20, "targetHeading8", targetHeading8);
    v.f(21, "k0_22", k0_22);
    v.f(22, "k4", k4);
    v.f(23, "k13_24", k13_24);
    v.f(24, "k14_24", k14_24);
    v.f(25, "k5_4", k5_4);
    v.f(26, "k6_4", k6_4);
    v.f(27, "k15", k15);
  }
};

// The speeds lie as in MsgVehicleMoved, but targetHeading8 moves to 26 behind k3 and k4_4, so a
// reader for one cannot serve the other.
struct MsgCreatureMoved {
  MSG_DEF(54, 28)
  MovingHead h;
  int16_t speed8, targetSpeed8;
  int32_t k3;
  int16_t k4_4;
  uint8_t targetHeading8, k2;
  template <class V>
  void layout(V& v) {
    h.layout(v);
    v.f(16, "speed8", speed8);
    v.f(18, "targetSpeed8", targetSpeed8);
    v.f(20, "k3", k3);
    v.f(24, "k4_4", k4_4);
    v.f(26, "targetHeading8", targetHeading8);
    v.f(27, "k2", k2);
  }
};

// Also 24 bytes with its last field at 20, like MsgVehicleMoved, so the length does not reveal a
// mix-up between the two ids.
struct MsgWaterCreatureMoved {
  MSG_DEF(55, 24)
  MovingHead h;
  int16_t k0, k1;
  uint8_t k4;
  template <class V>
  void layout(V& v) {
    h.layout(v);
    v.f(16, "k0", k0);
    v.f(18, "k1", k1);
    v.f(20, "k4", k4);
  }
};

// The two single bytes come first, which puts k3_8 on the even offset 18 and ends the record at
// exactly 20.
struct MsgSearchlightMoved {
  MSG_DEF(56, 20)
  MovingHead h;
  uint8_t targetHeading8, k4_24;
  int16_t k3_8;
  template <class V>
  void layout(V& v) {
    h.layout(v);
    v.f(16, "targetHeading8", targetHeading8);
    v.f(17, "k4_24", k4_24);
    v.f(18, "k3_8", k3_8);
  }
};

// Does not embed MovingHead because the item follows the coordinates here instead of leading them;
// heading8 and flags are at 14 and 15 in both.
struct MsgWalkerMoved {
  MSG_DEF(59, 18)
  int32_t x, y, z;
  int16_t item;
  uint8_t heading8, flags, targetHeading8, k4;
  template <class V>
  void layout(V& v) {
    v.f(0, "x", x);
    v.f(4, "y", y);
    v.f(8, "z", z);
    v.f(12, "item", item, 0, kNumItems - 1);
    v.f(14, "heading8", heading8);
    v.f(15, "flags", flags);
    v.f(16, "targetHeading8", targetHeading8);
    v.f(17, "k4", k4);
  }
};

struct MsgPlaceObject {
  MSG_DEF(42, 15)
  int16_t itemId;
  int32_t x, y, z;
  uint8_t heading8;
  template <class V>
  void layout(V& v) {
    // No range given, since check tests for exact ids and is stricter than a range could be.
    v.f(0, "itemId", itemId);
    v.f(2, "x", x);
    v.f(6, "y", y);
    v.f(10, "z", z);
    v.f(14, "heading8", heading8);
  }
  // Only the four placeable items.
  bool check() const {
    // A new placeable item must be added here, or its message is refused at decoding. A zeroed
    // record fails as well.
    return itemId == 4014 || itemId == 4020 || itemId == 4040 || itemId == 4138;
  }
};

// Follows MsgItemRecord up to z at 32, then differs: brokenParts is absent, so the angles move up
// to 36 and owner follows them.
struct MsgObjectSpawned {
  MSG_DEF(43, 43)
  int16_t item, itemId;
  char name[16];
  int32_t flags, x, y, z;
  int16_t heading16, pitch16, owner;
  uint8_t team;
  template <class V>
  void layout(V& v) {
    v.f(0, "item", item, 0, kNumItems - 1);
    v.f(2, "itemId", itemId, 0, kMaxItemId);
    v.s(4, "name", name, 16);
    v.f(20, "flags", flags);
    v.f(24, "x", x);
    v.f(28, "y", y);
    v.f(32, "z", z);
    v.f(36, "heading16", heading16);
    v.f(38, "pitch16", pitch16);
    // -1 is accepted next to the valid indexes, so owner must be tested before it is used as one.
    v.f(40, "owner", owner, -1, kNumOrganics - 1);
    v.f(42, "team", team, 0, kMaxTeam);
  }
};

struct MsgDesignatedPoint {
  MSG_DEF(47, 4)
  int16_t x16, y16;
  template <class V>
  void layout(V& v) {
    v.f(0, "x16", x16);
    v.f(2, "y16", y16);
  }
};

struct MsgFireMissionsLeft {
  MSG_DEF(48, 1)
  uint8_t left;
  template <class V>
  void layout(V& v) {
    v.f(0, "left", left);
  }
};

// part may be -1 or a number up to and including kMaxModelPart, so a handler must separate the -1
// case before indexing.
struct MsgObjectDestroyed {
  MSG_DEF(57, 4)
  int16_t object, part;
  template <class V>
  void layout(V& v) {
    v.f(0, "object", object, 0, kNumObjects - 1);
    v.f(2, "part", part, -1, kMaxModelPart);
  }
};

// Both indexes start at 0 and have no value for none; -1 is refused in either field.
struct MsgEffectSound {
  MSG_DEF(58, 16)
  int32_t x, y, z;
  int16_t effect, sound;
  template <class V>
  void layout(V& v) {
    v.f(0, "x", x);
    v.f(4, "y", y);
    v.f(8, "z", z);
    v.f(12, "effect", effect, 0, kNumEffectKinds - 1);
    v.f(14, "sound", sound, 0, kNumSoundIds - 1);
  }
};

// The 8-byte field leaves 7 characters for the name, and a longer one is cut by both the writer
// and the reader.
struct MsgDialogueLine {
  MSG_DEF(60, 10)
  char name[8];
  int16_t line;
  template <class V>
  void layout(V& v) {
    v.s(0, "name", name, 8);
    v.f(8, "line", line, 0, INT16_MAX);
  }
};

// team is limited, while organic and face accept every byte value.
struct MsgSoldierTeam {
  MSG_DEF(62, 3)
  uint8_t organic, team, face;
  template <class V>
  void layout(V& v) {
    v.f(0, "organic", organic);
    v.f(1, "team", team, 0, kMaxTeam);
    v.f(2, "face", face);
  }
};

// Two fields of 32 bytes, each with at most 31 characters, fill the payload completely.
struct MsgNames {
  MSG_DEF(66, 64)
  char gameName[32], missionFile[32];
  template <class V>
  void layout(V& v) {
    v.s(0, "gameName", gameName, 32);
    v.s(32, "missionFile", missionFile, 32);
  }
};

// 67 from the client: a voice phrase 1..10.
struct MsgVoicePhrase {
  // The first two bytes have another meaning in the server's message with this id: 05 00 07 is
  // valid as phrase 5 here and also as sound 5 there, so a wrong direction may go unnoticed.
  MSG_DEF(67, 3)
  int16_t phrase;
  uint8_t unused;
  template <class V>
  void layout(V& v) {
    v.f(0, "phrase", phrase, 1, kNumVoicePhrases);
    v.f(2, "unused", unused);
  }
};

// 67 from the server: the phrase's sound at a soldier.
struct MsgVoiceSound {
  MSG_DEF(67, 3)
  int16_t sound;
  // Accepts every byte value; just the sound index is limited.
  uint8_t organic;
  template <class V>
  void layout(V& v) {
    v.f(0, "sound", sound, 0, kNumSoundIds - 1);
    v.f(2, "organic", organic);
  }
};

struct MsgTextMute {
  MSG_DEF(69, 1)
  uint8_t player;
  template <class V>
  void layout(V& v) {
    v.f(0, "player", player);
  }
};

// The same single unchecked byte as in MsgTextMute, so the id has to decide how the value is used.
struct MsgMuteBySoldier {
  MSG_DEF(89, 1)
  uint8_t player;
  template <class V>
  void layout(V& v) {
    v.f(0, "player", player);
  }
};

// Coordinates first and the item at 12, as in MsgWalkerMoved, but flags moves to 14 because there
// is no heading.
struct MsgFlagPosition {
  MSG_DEF(72, 15)
  int32_t x, y, z;
  int16_t item;
  uint8_t flags;
  template <class V>
  void layout(V& v) {
    v.f(0, "x", x);
    v.f(4, "y", y);
    v.f(8, "z", z);
    v.f(12, "item", item, 0, kNumItems - 1);
    v.f(14, "flags", flags);
  }
};

struct MsgWeaponCheck {
  MSG_DEF(75, 1)
  uint8_t weapon;
  template <class V>
  void layout(V& v) {
    v.f(0, "weapon", weapon, 0, kNumPlayerWeapons - 1);
  }
};

// The single byte at 4 puts flags on the odd offset 5, so it has to be read bytewise and the size
// is 7, not 8.
struct MsgWeaponAnswer {
  MSG_DEF(76, 7)
  uint8_t weapon, roundKind;
  int16_t fireDelay;
  uint8_t scopePower;
  int16_t flags;
  template <class V>
  void layout(V& v) {
    v.f(0, "weapon", weapon, 0, kNumPlayerWeapons - 1);
    v.f(1, "roundKind", roundKind, 0, kNumRoundKinds - 1);
    v.f(2, "fireDelay", fireDelay);
    v.f(4, "scopePower", scopePower);
    v.f(5, "flags", flags);
  }
};

struct MsgRoundKindCheck {
  MSG_DEF(77, 1)
  uint8_t roundKind;
  template <class V>
  void layout(V& v) {
    v.f(0, "roundKind", roundKind, 0, kNumRoundKinds - 1);
  }
};

// The magazine size comes first, so roundKind is at 2 here and not at 0 as in MsgRoundKindCheck.
struct MsgRoundKindAnswer {
  MSG_DEF(78, 3)
  int16_t magazineSize;
  uint8_t roundKind;
  template <class V>
  void layout(V& v) {
    v.f(0, "magazineSize", magazineSize);
    v.f(2, "roundKind", roundKind, 0, kNumRoundKinds - 1);
  }
};

struct MsgObjectActivated {
  MSG_DEF(80, 2)
  int16_t object;
  template <class V>
  void layout(V& v) {
    v.f(0, "object", object, 0, kNumObjects - 1);
  }
};

// Every 32-byte payload is valid; a name without a zero is cut to 31 characters.
struct MsgPlanName {
  MSG_DEF(81, 32)
  char name[32];
  template <class V>
  void layout(V& v) {
    v.s(0, "name", name, 32);
  }
};

// The text of MsgPlanName with an index in front, which shifts it by 2 and gives 34 bytes.
struct MsgPlanRelay {
  MSG_DEF(82, 34)
  int16_t organic;
  char name[32];
  template <class V>
  void layout(V& v) {
    v.f(0, "organic", organic, 0, kNumOrganics - 1);
    v.s(2, "name", name, 32);
  }
};

// Written little-endian like all other numbers: address 0x01020304 goes out as 04 03 02 01,
// whatever the machine's own byte order.
struct MsgVoiceServer {
  MSG_DEF(83, 6)
  uint32_t address;
  uint16_t port;
  template <class V>
  void layout(V& v) {
    v.f(0, "address", address);
    v.f(4, "port", port);
  }
};

// kind must be 1 or 2, so it has to be set explicitly before sending; 0 is refused.
struct MsgPlayerJoinLeft {
  MSG_DEF(84, 18)
  char name[16];
  uint8_t team, kind;
  template <class V>
  void layout(V& v) {
    v.s(0, "name", name, 16);
    v.f(16, "team", team, 0, kMaxTeam);
    v.f(17, "kind", kind, 1, 2);
  }
};

// The first byte is written as the record holds it and accepted with any value, so a sender should
// set it even though it is called unused.
struct MsgLoadout {
  MSG_DEF(85, 6)
  uint8_t unused, loadout[5];
  template <class V>
  void layout(V& v) {
    v.f(0, "unused", unused);
    for (int i = 0; i < 5; ++i) v.f(1 + i, "loadout", loadout[i], 0, kNumWeaponChoices - 1, i);
  }
};

// Same size and same loadout offsets as MsgLoadout, with the soldier's index in the first byte.
struct MsgLoadoutRelay {
  MSG_DEF(86, 6)
  uint8_t organic, loadout[5];
  template <class V>
  void layout(V& v) {
    v.f(0, "organic", organic);
    for (int i = 0; i < 5; ++i) v.f(1 + i, "loadout", loadout[i], 0, kNumWeaponChoices - 1, i);
  }
};

// Three texts fill bytes 0 to 79 and twelve 32-bit values the remaining 48, so a new setting would
// need a larger size.
struct MsgServerSettings {
  MSG_DEF(87, 128)
  char serverName[32], missionFile[32], hostName[16];
  int32_t timeLimit, hillLimit, maxPlayers, replay, gameType, teamLives, maxKills, respawnTime,
      startDelay, destroyBuildings, deathMessages;
  uint32_t gameFlags;
  template <class V>
  void layout(V& v) {
    v.s(0, "serverName", serverName, 32);
    v.s(32, "missionFile", missionFile, 32);
    v.s(64, "hostName", hostName, 16);
    v.f(80, "timeLimit", timeLimit);
    v.f(84, "hillLimit", hillLimit);
    // A number of players, so kNumPlayerSlots itself is allowed, whereas gameType is an index and
    // stops one below its count.
    v.f(88, "maxPlayers", maxPlayers, 0, kNumPlayerSlots);
    v.f(92, "replay", replay);
    v.f(96, "gameType", gameType, 0, kNumGameTypes - 1);
    v.f(100, "teamLives", teamLives);
    v.f(104, "maxKills", maxKills);
    v.f(108, "respawnTime", respawnTime);
    v.f(112, "startDelay", startDelay);
    v.f(116, "destroyBuildings", destroyBuildings);
    v.f(120, "deathMessages", deathMessages);
    v.f(124, "gameFlags", gameFlags);
  }
};

// recipient and sender each accept -1 as well as a valid index, so both need a test before a
// lookup.
struct MsgWaypoint {
  MSG_DEF(88, 32)
  int16_t recipient, sender;
  char name[16];  // 15 characters and the zero at 19
  int32_t x, y, z;
  template <class V>
  void layout(V& v) {
    v.f(0, "recipient", recipient, -1, kNumOrganics - 1);
    v.f(2, "sender", sender, -1, kNumOrganics - 1);
    v.s(4, "name", name, 16);
    v.f(20, "x", x);
    v.f(24, "y", y);
    v.f(28, "z", z);
  }
};

// positioned must be exactly 0 or 1. The three coordinates are read in either case and are not
// tied to it by a check.
struct MsgSound {
  MSG_DEF(90, 9)
  int16_t sound, x16, y16, z16;
  uint8_t positioned;
  template <class V>
  void layout(V& v) {
    v.f(0, "sound", sound, 0, kNumSoundIds - 1);
    v.f(2, "x16", x16);
    v.f(4, "y16", y16);
    v.f(6, "z16", z16);
    v.f(8, "positioned", positioned, 0, 1);
  }
};

#undef MSG_DEF

// ---------------------------------------------------------------- variable size

// Longest text a variable-size message carries: its whole payload must fit a
// reliable slot (602 bytes: length 2, one byte, text and its zero).
constexpr int kMsgMaxText = 598;

// 18 chat: int16 total length (3 + text length + 1), uint8 channel, text.
struct MsgChat {
  // There is no kSize because the length varies, so msg_Encode and msg_Decode do not compile for
  // this type; msg_EncodeChat and msg_DecodeChat take their place.
  static constexpr int kId = 18;
  uint8_t channel;
  // One more than the longest text, for the zero the decoder writes at index 598 at most.
  char text[kMsgMaxText + 1];
};
// Returns the payload length (0 when cap is too small); longer texts are cut.
int msg_EncodeChat(const MsgChat& m, uint8_t* out, int cap);
// Refuses a length below 4 or past the payload; the text is cut at its first
// zero, at the length, or at kMsgMaxText characters.
bool msg_DecodeChat(const uint8_t* payload, int32_t length, MsgChat* out);

// 64 typed command: int16 total length, uint8 word id, the scrambled rest of
// the line and its zero. The rest is kept as bytes; nothing reads it.
struct MsgTypedCommand {
  static constexpr int kId = 64;
  uint8_t wordId;
  // Not sent as such: the encoder turns it into the total length, and the decoder sets it to the
  // number of bytes it copied.
  int32_t restLength;  // bytes of the scrambled rest, its zero not included
  uint8_t rest[kMsgMaxText + 1];
};
// Returns the payload length, or 0 when cap is too small. A restLength of 10 needs 3 + 10 + 1 = 14
// bytes.
int msg_EncodeTypedCommand(const MsgTypedCommand& m, uint8_t* out, int cap);
// Follows the frame rules of msg_DecodeChat, and on false *out keeps its former content.
bool msg_DecodeTypedCommand(const uint8_t* payload, int32_t length, MsgTypedCommand* out);

// Decodes a payload with the layout of its id, for the given direction
// (11, 19 and 67 differ by direction): true when it is a valid message. Ids
// without a layout (not defined) give false.
bool msg_DecodeById(int id, bool fromServer, const uint8_t* payload, int32_t length);
