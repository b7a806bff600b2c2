// Message catalogue helpers: packed positions, the mission header checks and
// the two variable-size messages.
#include "session/msg.h"

// Packs and unpacks heights in the low bytes of a coordinate pair, validates the raw mission
// header, frames the two variable-size messages and tests a payload against the layout of its id.
// Fixed-size ids go from msg_DecodeById through dec to the generic msg_Decode, which for the
// mission header calls check and then fixup on the copied bytes. Ids 18 and 64 carry their own
// length, so they go through decodeVariable instead, the counterpart of encodeVariable.
// msg_DecodeById decodes into local records that it drops, so a caller learns validity from it and
// must decode again to get the values.
PackedPos msg_PackPosition(int32_t x, int32_t y, int32_t height) {
  uint32_t h = (uint32_t)height;
  PackedPos p;
  // The low 8 bits of x and y are given up to make room, and height keeps bits 8 to 23. With x
  // 0x12345 and height 0x31280, p.x becomes 0x12303 and the low byte of p.y 0x12; unpacking gives
  // x 0x12300 and height 0x31200.
  p.x = (int32_t)(((uint32_t)x & 0xFFFFFF00u) | ((h >> 16) & 0xFFu));
  p.y = (int32_t)(((uint32_t)y & 0xFFFFFF00u) | ((h >> 8) & 0xFFu));
  return p;
}

void msg_UnpackPosition(PackedPos p, bool heightSigned, int32_t* x, int32_t* y, int32_t* height) {
  uint32_t hx = (uint32_t)p.x & 0xFFu;
  uint32_t hy = (uint32_t)p.y & 0xFFu;
  *x = (int32_t)((uint32_t)p.x & 0xFFFFFF00u);
  *y = (int32_t)((uint32_t)p.y & 0xFFFFFF00u);
  // The x byte decides the sign. Height -256 packs as 0xFF and 0xFF: signed, that is -65536 +
  // 65280 = -256, but unsigned it is 16776960, so the flag must match the sender's meaning.
  int32_t high = heightSigned ? (int32_t)(int8_t)hx : (int32_t)hx;
  *height = high * 65536 + (int32_t)(hy << 8);
}

bool MsgMissionHeader::check() const {
  int32_t variant = rd_s32le(header + 0x74);
  // The variant is an index, so kNumWorldVariants itself is refused.
  if (variant < 0 || variant >= kNumWorldVariants) return false;
  const struct {
    int off, max;
  } counts[] = {{0x98, kNumItems}, {0x9C, kNumDecorations}, {0xA0, kNumMarkers}, {0xA4, kNumOrganics}};
  for (const auto& c : counts) {
    int32_t n = rd_s32le(header + c.off);
    // These are counts, not indexes, so a value equal to the limit passes.
    if (n < 0 || n > c.max) return false;
  }
  return true;
}

void MsgMissionHeader::fixup() {
  // Offset and width of each text. The first ends at 0x04 + 64 - 1 = 0x43, just before the next
  // one at 0x44; a wrong width here would overwrite a byte of the neighbouring field.
  const struct {
    int off, n;
  } texts[] = {{0x04, 64}, {0x44, 16}, {0x54, 32}, {0xB8, 16}, {0xC8, 16}};
  for (const auto& t : texts) header[t.off + t.n - 1] = 0;
}

namespace {

// Shared frame of the two variable-size messages: int16 total length, one
// byte, then bytes ended by a zero.
int encodeVariable(uint8_t lead, const uint8_t* text, int textLength, uint8_t* out, int cap) {
  // A length outside 0 to kMsgMaxText is clamped, not refused: a negative one sends an empty text,
  // a longer one is cut.
  if (textLength < 0) textLength = 0;
  if (textLength > kMsgMaxText) textLength = kMsgMaxText;
  // Lead bytes, text and closing zero: an empty text gives 4, the least decodeVariable accepts,
  // and 598 characters give 602.
  int total = 3 + textLength + 1;
  if (!out || cap < total) return 0;
  wr_u16le(out, (uint32_t)total);
  out[2] = lead;
  std::memcpy(out + 3, text, (size_t)textLength);
  out[3 + textLength] = 0;
  return total;
}

// Returns the text length inside the payload, or -1 for a bad frame.
int decodeVariable(const uint8_t* payload, int32_t length, uint8_t* lead, uint8_t* text) {
  if (!payload || length < 4) return -1;
  // Read as signed, so a length of 0x8000 or more turns negative and fails the lower bound below.
  int32_t total = rd_s16le(payload);
  // The inner length may be shorter than the payload, and the bytes after it are ignored. It may
  // not be longer, since the loop below trusts it as its limit.
  if (total < 4 || total > length) return -1;
  *lead = payload[2];
  int n = 0;
  // The limit total - 3 counts the place of the closing zero too. With total 8, at most 5 bytes
  // are read, and a zero among them ends the text early.
  while (n < total - 3 && n < kMsgMaxText && payload[3 + n] != 0) {
    text[n] = payload[3 + n];
    ++n;
  }
  // n can reach kMsgMaxText, so the caller's buffer needs kMsgMaxText + 1 bytes.
  text[n] = 0;
  return n;
}

}  // namespace

int msg_EncodeChat(const MsgChat& m, uint8_t* out, int cap) {
  // The scan is bounded, so a text that fills its array without a zero counts as kMsgMaxText
  // characters.
  int n = 0;
  while (n < kMsgMaxText && m.text[n]) ++n;
  return encodeVariable(m.channel, (const uint8_t*)m.text, n, out, cap);
}

bool msg_DecodeChat(const uint8_t* payload, int32_t length, MsgChat* out) {
  // Decoding into a zeroed local leaves *out unchanged on a bad frame and clears the bytes behind
  // the text.
  MsgChat m{};
  if (decodeVariable(payload, length, &m.channel, (uint8_t*)m.text) < 0) return false;
  *out = m;
  return true;
}

int msg_EncodeTypedCommand(const MsgTypedCommand& m, uint8_t* out, int cap) {
  // No search for a zero here: the length comes from the record, and encodeVariable clamps it.
  return encodeVariable(m.wordId, m.rest, m.restLength, out, cap);
}

bool msg_DecodeTypedCommand(const uint8_t* payload, int32_t length, MsgTypedCommand* out) {
  MsgTypedCommand m{};
  int n = decodeVariable(payload, length, &m.wordId, m.rest);
  if (n < 0) return false;
  m.restLength = n;
  *out = m;
  return true;
}

namespace {
template <class T>
bool dec(const uint8_t* p, int32_t n) {
  // Left uninitialised because msg_Decode assigns it on success and nobody reads it afterwards.
  T m;
  return msg_Decode(p, n, &m);
}
}  // namespace

bool msg_DecodeById(int id, bool fromServer, const uint8_t* p, int32_t n) {
  // Ids 6, 22 and 49 have no case and end in the default.
  switch (id) {
    case 1: return dec<MsgTableChunk>(p, n);
    case 2: return dec<MsgSetupRequest>(p, n);
    case 3: return dec<MsgMissionHeader>(p, n);
    case 4: return dec<MsgWorldRequest>(p, n);
    case 5: return dec<MsgUnused5>(p, n);
    case 7: return dec<MsgSoldierRecord>(p, n);
    case 8: return dec<MsgItemRecord>(p, n);
    case 9: return dec<MsgRoundFired>(p, n);
    case 10: return dec<MsgOwnPosition>(p, n);
    // Both records of id 11 are 178 bytes long, so the length cannot tell them apart and the
    // direction must. The same holds for id 19 (16 bytes) and id 67 (3 bytes).
    case 11: return fromServer ? dec<MsgStartPosition>(p, n) : dec<MsgJoinInfo>(p, n);
    case 12: return dec<MsgDecorationBatch>(p, n);
    case 13: return dec<MsgSetupEnd>(p, n);
    case 14: return dec<MsgSoldierState>(p, n);
    case 15: return dec<MsgSoldierUpdate>(p, n);
    case 16: return dec<MsgObjectRemoved>(p, n);
    case 17: return dec<MsgObjectKilled>(p, n);
    // MsgChat has no layout method or kSize, so the generic decoder cannot take it; id 64 is
    // handled apart for the same reason.
    case 18: {
      MsgChat m;
      return msg_DecodeChat(p, n, &m);
    }
    case 19: return fromServer ? dec<MsgRespawn>(p, n) : dec<MsgRespawnRequest>(p, n);
    case 20: return dec<MsgAck>(p, n);
    case 21: return dec<MsgTeamScores>(p, n);
    case 23: return dec<MsgObjectQuery>(p, n);
    case 24: return dec<MsgObjectRecord>(p, n);
    case 25: return dec<MsgWorldEnd>(p, n);
    case 26: return dec<MsgDelay>(p, n);
    case 27: return dec<MsgGameFlags>(p, n);
    case 28: return dec<MsgOwnStatus>(p, n);
    case 29: return dec<MsgAmmoRefilled>(p, n);
    case 30: return dec<MsgScoreboard>(p, n);
    case 31: return dec<MsgItemsRefilled>(p, n);
    case 32: return dec<MsgCannedEvent>(p, n);
    case 33: return dec<MsgAimPoint>(p, n);
    case 34: return dec<MsgLogin>(p, n);
    case 35: return dec<MsgLoginReply>(p, n);
    case 36: return dec<MsgTimeLeft>(p, n);
    case 37: return dec<MsgEventSound>(p, n);
    case 38: return dec<MsgMarkerBatch>(p, n);
    case 39: return dec<MsgExplosion>(p, n);
    case 40: return dec<MsgRemovePlaced>(p, n);
    case 41: return dec<MsgItemMoved>(p, n);
    case 42: return dec<MsgPlaceObject>(p, n);
    case 43: return dec<MsgObjectSpawned>(p, n);
    case 44: return dec<MsgFireMissionRequest>(p, n);
    case 45: return dec<MsgFireMissionGranted>(p, n);
    case 46: return dec<MsgFireMissionDenied>(p, n);
    case 47: return dec<MsgDesignatedPoint>(p, n);
    case 48: return dec<MsgFireMissionsLeft>(p, n);
    case 50: return dec<MsgWaiting>(p, n);
    case 51: return dec<MsgWaitBeat>(p, n);
    case 52: return dec<MsgVehicleMoved>(p, n);
    case 53: return dec<MsgHelicopterMoved>(p, n);
    case 54: return dec<MsgCreatureMoved>(p, n);
    case 55: return dec<MsgWaterCreatureMoved>(p, n);
    case 56: return dec<MsgSearchlightMoved>(p, n);
    case 57: return dec<MsgObjectDestroyed>(p, n);
    case 58: return dec<MsgEffectSound>(p, n);
    case 59: return dec<MsgWalkerMoved>(p, n);
    case 60: return dec<MsgDialogueLine>(p, n);
    case 61: return dec<MsgGammaTable>(p, n);
    case 62: return dec<MsgSoldierTeam>(p, n);
    case 63: return dec<MsgCommandWord>(p, n);
    case 64: {
      MsgTypedCommand m;
      return msg_DecodeTypedCommand(p, n, &m);
    }
    case 65: return dec<MsgLeave>(p, n);
    case 66: return dec<MsgNames>(p, n);
    case 67: return fromServer ? dec<MsgVoiceSound>(p, n) : dec<MsgVoicePhrase>(p, n);
    case 68: return dec<MsgKicked>(p, n);
    case 69: return dec<MsgTextMute>(p, n);
    case 70: return dec<MsgClientProbe>(p, n);
    case 71: return dec<MsgEndCommand>(p, n);
    case 72: return dec<MsgFlagPosition>(p, n);
    case 73: return dec<MsgUnused73>(p, n);
    case 74: return dec<MsgUnused74>(p, n);
    case 75: return dec<MsgWeaponCheck>(p, n);
    case 76: return dec<MsgWeaponAnswer>(p, n);
    case 77: return dec<MsgRoundKindCheck>(p, n);
    case 78: return dec<MsgRoundKindAnswer>(p, n);
    case 79: return dec<MsgItemPushed>(p, n);
    case 80: return dec<MsgObjectActivated>(p, n);
    case 81: return dec<MsgPlanName>(p, n);
    case 82: return dec<MsgPlanRelay>(p, n);
    case 83: return dec<MsgVoiceServer>(p, n);
    case 84: return dec<MsgPlayerJoinLeft>(p, n);
    case 85: return dec<MsgLoadout>(p, n);
    case 86: return dec<MsgLoadoutRelay>(p, n);
    case 87: return dec<MsgServerSettings>(p, n);
    case 88: return dec<MsgWaypoint>(p, n);
    case 89: return dec<MsgMuteBySoldier>(p, n);
    case 90: return dec<MsgSound>(p, n);
    default: return false;
  }
}
