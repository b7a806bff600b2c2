// One full 8192-byte block of mixed messages: encoding it through the client's
// reliable slots into the send queue, then parsing it on the receiving side
// with the duplicate history, the acknowledgements and every decoder, against
// a plain memcpy of the block.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/session.h"
#include "session/com.h"
#include "session/msg.h"
#include "session/reliable.h"

namespace {

std::vector<uint8_t> g_block, g_acks;

// Blocks captured from the client's flush and the server's reply.
const ComTransport kCapture = {
    [](int32_t, const uint8_t* d, int32_t n) {
      g_acks.assign(d, d + n);
      return 0;
    },
    [](const uint8_t* d, int32_t n) {
      g_block.assign(d, d + n);
      return 0;
    },
    nullptr, [] { return (int32_t)1; }, nullptr, nullptr, nullptr,
};

void setUp() {
  com_ResetQueues();
  com_InitMessageTable();
  session_Reset();
  g_session.multiplayer = 1;
  com_SetTransport(&kCapture);
  rel_SetDelay(0);
}

// Queues a mix of set-up records, batches, scoreboards, rounds, chat and
// waypoints until the next one would not fit the block; returns the number
// queued.
int queueMix(ReliableTable* t) {
  static uint8_t enc[9][kRelPayload];
  static int ids[9], lens[9];
  static bool ready = false;
  if (!ready) {
    MsgSoldierRecord sr{};
    sr.organic = 3;
    sr.itemId = 5300;
    std::strcpy(sr.name, "Vance");
    MsgDecorationBatch db{};
    db.count = 10;
    MsgRoundFired rf{};
    rf.shooter = 3;
    rf.roundKind = 4;
    MsgMarkerBatch mb{};
    mb.count = 10;
    MsgObjectRecord orec{};
    orec.object = 300;
    MsgScoreboard sb{};
    sb.numTeams = 2;
    sb.count = 16;
    MsgChat chat{};
    chat.channel = 2;
    std::strcpy(chat.text, "Moving up on the left, cover me");
    MsgWaypoint wp{};
    wp.recipient = -1;
    std::strcpy(wp.name, "Rally");
    MsgTeamScores ts{};
    ts.numTeams = 2;
    int i = 0;
    ids[i] = 7, lens[i] = msg_Encode(sr, enc[i], kRelPayload), ++i;
    ids[i] = 12, lens[i] = msg_Encode(db, enc[i], kRelPayload), ++i;
    ids[i] = 9, lens[i] = msg_Encode(rf, enc[i], kRelPayload), ++i;
    ids[i] = 38, lens[i] = msg_Encode(mb, enc[i], kRelPayload), ++i;
    ids[i] = 24, lens[i] = msg_Encode(orec, enc[i], kRelPayload), ++i;
    ids[i] = 30, lens[i] = msg_Encode(sb, enc[i], kRelPayload), ++i;
    ids[i] = 18, lens[i] = msg_EncodeChat(chat, enc[i], kRelPayload), ++i;
    ids[i] = 88, lens[i] = msg_Encode(wp, enc[i], kRelPayload), ++i;
    ids[i] = 21, lens[i] = msg_Encode(ts, enc[i], kRelPayload), ++i;
    ready = true;
  }
  int bytes = 0, count = 0;
  for (int i = 0; count < kRelSlots; ++i) {
    int k = i % 9;
    int wire = 1 + (com_HasSeq(ids[k]) ? 2 : 0) + lens[k];
    if (bytes + wire + kComAppendMargin > kComBufferSize) {
      if (k == 2) break;  // not even a round fits
      continue;           // try the smaller ones
    }
    rel_Queue(t, ids[k], enc[k], lens[k]);
    bytes += wire;
    ++count;
  }
  return count;
}

// The receiving side: parse, acknowledge and decode every message.
int parseBlock(const uint8_t* b, int32_t n, ReliableTable* reply, SeqHistory* h, ReliableTable* sender) {
  int32_t pos = 0;
  ComMessage m;
  int ok = 0;
  while (com_NextMessage(b, n, &pos, &m)) {
    if (m.hasSeq && !rel_Receive(reply, h, m.seq)) continue;
    if (m.id == kAckId) rel_Acknowledge(sender, (uint16_t)(m.payload[0] | (m.payload[1] << 8)));
    ok += msg_DecodeById(m.id, false, m.payload, m.length) ? 1 : 0;
  }
  return ok;
}

void BM_MsgBlockEncodeParseAck(benchmark::State& state) {
  setUp();
  static ReliableTable sender, reply;
  static SeqHistory history;
  rel_ResetTable(&sender);
  rel_ResetTable(&reply);
  rel_ResetHistory(&history, kRelServerHistory);
  int64_t bytes = 0;
  for (auto _ : state) {
    // Encode through the slots and flush one block.
    queueMix(&sender);
    rel_FlushClient(&sender);
    // Parse it: duplicates, decoders, acknowledgements queued.
    int ok = parseBlock(g_block.data(), (int32_t)g_block.size(), &reply, &history, &reply);
    // Send the acknowledgements back and apply them to the sender's slots.
    rel_FlushServer(&reply, 2);
    parseBlock(g_acks.data(), (int32_t)g_acks.size(), &reply, &history, &sender);
    benchmark::DoNotOptimize(ok);
    bytes += (int64_t)g_block.size();
  }
  if (rel_SlotsInUse(&sender) != 0) state.SkipWithError("slots left unacknowledged");
  state.SetBytesProcessed(bytes);
  state.counters["block"] = (double)g_block.size();
}
BENCHMARK(BM_MsgBlockEncodeParseAck);

void BM_MsgBlockMemcpy(benchmark::State& state) {
  setUp();
  static ReliableTable sender;
  rel_ResetTable(&sender);
  queueMix(&sender);
  rel_FlushClient(&sender);
  std::vector<uint8_t> dst(g_block.size());
  int64_t bytes = 0;
  for (auto _ : state) {
    std::memcpy(dst.data(), g_block.data(), g_block.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
    bytes += (int64_t)g_block.size();
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_MsgBlockMemcpy);

}  // namespace
