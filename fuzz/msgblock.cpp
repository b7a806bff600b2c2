// Received blocks of game messages: the block parser, the duplicate and
// acknowledgement handling, and every message's decoder in both directions,
// optionally after a hostile table chunk (message 1) has changed the sizes.
//
// Input: byte 0 options (bit 0: a 128-byte table chunk follows, bits 2-4 its
// number), the chunk when present, then the block.
#include <cstdint>
#include <cstring>

#include "session/com.h"
#include "session/msg.h"
#include "session/reliable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  com_ResetQueues();
  com_InitMessageTable();
  uint8_t opts = data[0];
  size_t at = 1;
  if ((opts & 1) && size >= at + 128) {
    com_SetTableBytes(((opts >> 2) & 7) * 128, data + at, 128);
    at += 128;
  }
  if (size - at > 8192) return 0;
  // The block in a buffer of its own exact size, so any over-read shows.
  size_t n = size - at;
  uint8_t* block = new uint8_t[n ? n : 1];
  if (n) std::memcpy(block, data + at, n);

  static ReliableTable reply;
  static SeqHistory history;
  rel_ResetTable(&reply);
  rel_ResetHistory(&history, kRelClientHistory);
  int32_t pos = 0;
  ComMessage m;
  int count = 0;
  while (com_NextMessage(block, (int32_t)n, &pos, &m)) {
    // Compared as addresses: no pointer is formed outside the block.
    const uintptr_t from = reinterpret_cast<uintptr_t>(block), at = reinterpret_cast<uintptr_t>(m.payload);
    if (m.length < 0 || at < from || at - from > n || uint64_t(m.length) > n - (at - from)) __builtin_trap();
    if (m.hasSeq && !rel_Receive(&reply, &history, m.seq)) continue;
    if (m.id == kAckId && m.length >= 2)
      rel_Acknowledge(&reply, (uint16_t)(m.payload[0] | (m.payload[1] << 8)));
    msg_DecodeById(m.id, true, m.payload, m.length);
    msg_DecodeById(m.id, false, m.payload, m.length);
    if (m.id == 1) {
      MsgTableChunk c;
      if (msg_Decode(m.payload, m.length, &c)) com_SetTableBytes(c.chunk * 128, c.data, 128);
    }
    ++count;
  }
  (void)count;
  delete[] block;
  return 0;
}
