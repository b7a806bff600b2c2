// Reliable slots, flushes, acknowledgements and duplicate histories.
#include "session/reliable.h"

#include <cstring>

#include "session/com.h"

namespace {

// Queues outgoing messages in the slots of a table and, at each flush, moves what is due into the
// send queue. The bits of `used` steer the walks over slots in use, so they must change together
// with inUse. A flush clears the send queue, adds the waiting acknowledgements, then the slots,
// sends, and compacts the table. Receiving feeds the replying table and the history. Tables and
// histories must be reset before first use, since a zeroed one has counter 0 and size 0.
int g_delay = 0;
ReliableTable g_clientTable;
SeqHistory g_clientHistory;

// Even counts are spent without sending, so 1001 gives at most 501 sends over 1001 flushes, and 45
// gives 23. A message with neither flag gets 1: it goes out once and its slot is freed in the same
// flush.
int initialSends(int id) {
  uint8_t f = com_GetDef(id).flags;
  if (f & MSGF_RELIABLE) return kRelSendsReliable;
  if (f & MSGF_SEMIRELIABLE) return kRelSendsSemiReliable;
  return 1;
}

using AddFn = void (*)(int, int, const void*, int);

// Frees a slot. Only the fields before the payload are cleared: a free
// slot's payload is never read, and a new message overwrites it.
void freeSlot(ReliableTable* t, int i) {
  ReliableSlot& s = t->slots[i];
  t->used &= ~(1ull << i);
  s.seq = 0;
  s.sendsLeft = 0;
  s.length = 0;
  s.delay = 0;
  s.id = 0;
  s.inUse = 0;
}

// Copies a slot with only the payload bytes it holds.
void moveSlot(ReliableSlot& to, const ReliableSlot& from) {
  to.seq = from.seq;
  to.sendsLeft = from.sendsLeft;
  to.length = from.length;
  to.delay = from.delay;
  to.id = from.id;
  to.inUse = from.inUse;
  std::memcpy(to.payload, from.payload, (size_t)from.length);
}

void flushSlots(ReliableTable* t, AddFn add) {
  // m is a copy of the bits, so freeing a slot inside the loop does not disturb the walk; m &= m -
  // 1 drops the lowest bit.
  for (uint64_t m = t->used; m; m &= m - 1) {
    int i = __builtin_ctzll(m);
    ReliableSlot& s = t->slots[i];
    if (s.delay >= 1) {
      --s.delay;
      continue;
    }
    if (s.sendsLeft & 1) add(s.id, s.seq, s.payload, s.length);
    --s.sendsLeft;
    if (s.sendsLeft <= 0) freeSlot(t, i);
  }
}

// Moves the slots in use to the front, in order, and clears the rest.
void compact(ReliableTable* t) {
  int out = 0;
  for (uint64_t m = t->used; m; m &= m - 1) {
    int i = __builtin_ctzll(m);
    // out never passes i, so a move cannot overwrite a slot that is still to be read.
    if (out != i) moveSlot(t->slots[out], t->slots[i]);
    ++out;
  }
  for (int i = out; i < kRelSlots; ++i)
    if (t->slots[i].inUse) freeSlot(t, i);
  // A shift by 64 is undefined, so a full table needs its own case.
  t->used = out == 64 ? ~0ull : ((1ull << out) - 1);
}

}  // namespace

void rel_SetDelay(int delay) {
  g_delay = delay < 0 ? 0 : delay > 100 ? 100 : delay;
}
int rel_GetDelay() { return g_delay; }

void rel_ResetTable(ReliableTable* t) {
  std::memset(t, 0, sizeof *t);
  t->counter = 1;
}

void rel_ResetHistory(SeqHistory* h, int size) {
  std::memset(h, 0, sizeof *h);
  // At least 1, because rel_CheckHistory moves size - 1 entries.
  h->size = size < 1 ? 1 : size > kRelClientHistory ? kRelClientHistory : size;
}

bool rel_Queue(ReliableTable* t, int id, const void* payload, int length) {
  if (id <= 0 || id > 255 || length < 0 || length > kRelPayload) return false;
  if (length > 0 && !payload) return false;
  // This also keeps a zero argument from __builtin_ctzll, whose result would be undefined.
  if (t->used == ~0ull) return false;  // all 64 in use
  int i = __builtin_ctzll(~t->used);   // the first free slot
  ReliableSlot& s = t->slots[i];
  t->used |= 1ull << i;
  s.inUse = 1;
  s.length = (int16_t)length;
  s.id = (uint8_t)id;
  s.seq = (int16_t)t->counter;
  if (++t->counter > kRelSeqLast) t->counter = 1;
  s.sendsLeft = (int16_t)initialSends(id);
  s.delay = (int16_t)g_delay;
  if (length > 0) std::memcpy(s.payload, payload, (size_t)length);
  return true;
}

static void flushAcks(ReliableTable* t, AddFn add) {
  for (int i = 0; i < t->ackCount; ++i) {
    // Low byte first: 0x1234 goes out as 34 12.
    uint8_t p[2] = {(uint8_t)t->pendingAcks[i], (uint8_t)(t->pendingAcks[i] >> 8)};
    add(kAckId, 0, p, 2);
  }
  t->ackCount = 0;
}

int rel_FlushClient(ReliableTable* t) {
  com_ClientClearQueue();
  flushAcks(t, com_ClientAddToMessageQueue);
  flushSlots(t, com_ClientAddToMessageQueue);
  int n = com_ClientFlush();
  compact(t);
  return n;
}

int rel_FlushServer(ReliableTable* t, int32_t destination) {
  com_ServerClearQueue();
  // Counted before flushSlots, which can free slots.
  t->slotsInUse = rel_SlotsInUse(t);
  flushAcks(t, com_ServerAddToMessageQueue);
  flushSlots(t, com_ServerAddToMessageQueue);
  int n = com_ServerFlush(destination);
  compact(t);
  return n;
}

void rel_Acknowledge(ReliableTable* t, uint16_t seq) {
  for (uint64_t m = t->used; m; m &= m - 1) {
    int i = __builtin_ctzll(m);
    if ((uint16_t)t->slots[i].seq == seq) freeSlot(t, i);
  }
}

bool rel_CheckHistory(SeqHistory* h, uint16_t seq) {
  int n = h->size;
  for (int i = 0; i < n; ++i)
    if (h->seq[i] == seq) return false;
  std::memmove(h->seq + 1, h->seq, sizeof(uint16_t) * (size_t)(n - 1));
  h->seq[0] = seq;
  return true;
}

bool rel_Receive(ReliableTable* reply, SeqHistory* h, uint16_t seq) {
  uint8_t ack[2] = {(uint8_t)seq, (uint8_t)(seq >> 8)};
  // Queued before the history check so that a copy is acknowledged too; if the first
  // acknowledgement was lost, the sender would otherwise go on resending.
  rel_Queue(reply, kAckId, ack, 2);
  return rel_CheckHistory(h, seq);
}

bool rel_ReceiveSeq(ReliableTable* reply, SeqHistory* h, uint16_t seq) {
  if (reply->ackCount < kRelPendingAcks) reply->pendingAcks[reply->ackCount++] = seq;
  return rel_CheckHistory(h, seq);
}

int rel_SlotsInUse(const ReliableTable* t) { return __builtin_popcountll(t->used); }

ReliableTable* rel_ClientTable() { return &g_clientTable; }
SeqHistory* rel_ClientHistory() { return &g_clientHistory; }

void rel_ResetClient() {
  rel_ResetTable(&g_clientTable);
  rel_ResetHistory(&g_clientHistory, kRelClientHistory);
}

void client_SendMessage(int id, const void* payload, int length) {
  rel_Queue(&g_clientTable, id, payload, length);
}

int client_FlushMessages() { return rel_FlushClient(&g_clientTable); }

void server_QueueMessage(ReliableTable* slot, int id, const void* payload, int length) {
  if (slot) rel_Queue(slot, id, payload, length);
}
