// Message catalogue helpers: packed positions, the mission header checks and
// the two variable-size messages.
#include "session/msg.h"

PackedPos msg_PackPosition(int32_t x, int32_t y, int32_t height) {
  uint32_t h = (uint32_t)height;
  PackedPos p;
  p.x = (int32_t)(((uint32_t)x & 0xFFFFFF00u) | ((h >> 16) & 0xFFu));
  p.y = (int32_t)(((uint32_t)y & 0xFFFFFF00u) | ((h >> 8) & 0xFFu));
  return p;
}

void msg_UnpackPosition(PackedPos p, bool heightSigned, int32_t* x, int32_t* y, int32_t* height) {
  uint32_t hx = (uint32_t)p.x & 0xFFu;
  uint32_t hy = (uint32_t)p.y & 0xFFu;
  *x = (int32_t)((uint32_t)p.x & 0xFFFFFF00u);
  *y = (int32_t)((uint32_t)p.y & 0xFFFFFF00u);
  int32_t high = heightSigned ? (int32_t)(int8_t)hx : (int32_t)hx;
  *height = high * 65536 + (int32_t)(hy << 8);
}

bool MsgMissionHeader::check() const {
  int32_t variant = wire_RdI32(header + 0x74);
  if (variant < 0 || variant >= kNumWorldVariants) return false;
  const struct {
    int off, max;
  } counts[] = {{0x98, kNumItems}, {0x9C, kNumDecorations}, {0xA0, kNumMarkers}, {0xA4, kNumOrganics}};
  for (const auto& c : counts) {
    int32_t n = wire_RdI32(header + c.off);
    if (n < 0 || n > c.max) return false;
  }
  return true;
}

void MsgMissionHeader::fixup() {
  const struct {
    int off, n;
  } texts[] = {{0x04, 64}, {0x44, 16}, {0x54, 32}, {0xB8, 16}, {0xC8, 16}};
  for (const auto& t : texts) header[t.off + t.n - 1] = 0;
}

namespace {

// Shared frame of the two variable-size messages: int16 total length, one
// byte, then bytes ended by a zero.
int encodeVariable(uint8_t lead, const uint8_t* text, int textLength, uint8_t* out, int cap) {
  if (textLength < 0) textLength = 0;
  if (textLength > kMsgMaxText) textLength = kMsgMaxText;
  int total = 3 + textLength + 1;
  if (!out || cap < total) return 0;
  wire_WrU16(out, (uint32_t)total);
  out[2] = lead;
  std::memcpy(out + 3, text, (size_t)textLength);
  out[3 + textLength] = 0;
  return total;
}

// Returns the text length inside the payload, or -1 for a bad frame.
int decodeVariable(const uint8_t* payload, int32_t length, uint8_t* lead, uint8_t* text) {
  if (!payload || length < 4) return -1;
  int32_t total = wire_RdI16(payload);
  if (total < 4 || total > length) return -1;
  *lead = payload[2];
  int n = 0;
  while (n < total - 3 && n < kMsgMaxText && payload[3 + n] != 0) {
    text[n] = payload[3 + n];
    ++n;
  }
  text[n] = 0;
  return n;
}

}  // namespace

int msg_EncodeChat(const MsgChat& m, uint8_t* out, int cap) {
  int n = 0;
  while (n < kMsgMaxText && m.text[n]) ++n;
  return encodeVariable(m.channel, (const uint8_t*)m.text, n, out, cap);
}

bool msg_DecodeChat(const uint8_t* payload, int32_t length, MsgChat* out) {
  MsgChat m{};
  if (decodeVariable(payload, length, &m.channel, (uint8_t*)m.text) < 0) return false;
  *out = m;
  return true;
}

int msg_EncodeTypedCommand(const MsgTypedCommand& m, uint8_t* out, int cap) {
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
