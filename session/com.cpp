// The message layer: table, send queues, loop-back buffers, current block and
// the block parser.
#include "session/com.h"

#include <cstdio>
#include <cstring>

#include "core/session.h"
#include "core/util.h"
#include "core/bytes.h"

namespace {

constexpr uint8_t R = MSGF_RELIABLE;
constexpr uint8_t V = MSGF_VARIABLE;

// The game's built-in message table (ids 6, 22 and 49 are not defined).
const MessageDef kBuiltin[] = {
    {1, R, 132},  {2, R, 0},    {3, R, 520},  {4, R, 0},    {5, R, 18},   {7, R, 52},
    {8, R, 46},   {9, 0, 15},   {10, 0, 16},  {11, R, 178}, {12, R, 234}, {13, R, 0},
    {14, 0, 18},  {15, 0, 14},  {16, R, 2},   {17, R, 4},   {18, R | V, 0}, {19, R, 16},
    {20, 0, 2},   {21, 0, 105}, {23, R, 2},   {24, R, 52},  {25, R, 0},   {26, R, 4},
    {27, R, 4},   {28, 0, 4},   {29, R, 0},   {30, R, 409}, {31, R, 0},   {32, R, 7},
    {33, 0, 12},  {34, R, 40},  {35, R, 20},  {36, 0, 2},   {37, 0, 2},   {38, R, 234},
    {39, R, 18},  {40, R, 0},   {41, 0, 16},  {42, R, 15},  {43, R, 43},  {44, R, 0},
    {45, R, 0},   {46, R, 0},   {47, 0, 4},   {48, 0, 1},   {50, 0, 0},   {51, R, 0},
    {52, 0, 24},  {53, 0, 28},  {54, 0, 28},  {55, 0, 24},  {56, 0, 20},  {57, R, 4},
    {58, 0, 16},  {59, 0, 18},  {60, R, 10},  {61, R, 256}, {62, 0, 3},   {63, R, 10},
    {64, R | V, 0}, {65, R, 2}, {66, R, 64},  {67, 0, 3},   {68, R, 0},   {69, R, 1},
    {70, R, 8},   {71, R, 0},   {72, 0, 15},  {73, 0, 256}, {74, 0, 13},  {75, 0, 1},
    {76, 0, 7},   {77, 0, 1},   {78, 0, 3},   {79, R, 16},  {80, 0, 2},   {81, R, 32},
    {82, R, 34},  {83, R, 6},   {84, R, 18},  {85, R, 6},   {86, R, 6},   {87, R, 128},
    {88, R, 32},  {89, R, 1},   {90, R, 9},
};

// Only the first length bytes count. Emptying a buffer just sets length to 0 and leaves the old
// bytes in place.
struct Buffer {
  uint8_t data[kComBufferSize];
  int32_t length;
};

// Outgoing messages gather in a queue, and a flush moves the whole queue either to the transport
// or to a loop-back buffer. A receive then copies the loop-back buffer into serverIn or clientIn,
// where current points while the block is parsed.
struct ComState {
  MessageDef table[kMsgTableEntries];
  uint8_t reserved[4];
  Buffer serverQueue, clientQueue;
  Buffer toClient, toServer;       // loop-back buffers
  Buffer serverIn, clientIn;       // a loop-back block being parsed
  ComBlock current;
  const ComTransport* transport;
  int errorLines;
};

ComState g_com;

// The format must take exactly one int, the message id.
void logLine(const char* fmt, int id) {
  char text[96];
  std::snprintf(text, sizeof text, fmt, id);
  util_ErrorLog(text);
  ++g_com.errorLines;
}

bool networkGame() { return g_session.multiplayer != 0; }
bool serverHere() { return g_session.serverHere != 0; }

// Writes one message as com_NextMessage reads it: the id byte, two sequence bytes if the table's
// flags ask for them, then the payload. A variable-size payload must already start with its own
// int16 length, as none is added here.
void addToQueue(Buffer& q, const char* fmt, int id, int seq, const void* payload, int length) {
  if (length < 0) return;
  MessageDef d = com_GetDef(id);
  // The length of a fixed-size id should equal its table size, because the parser steps over the
  // message by the table and not by what was queued. A mismatch is logged and the message still
  // goes in.
  if (!(d.flags & MSGF_VARIABLE) && length != d.size) logLine(fmt, id);
  // The margin of 16 covers the id and sequence bytes, at most three. An empty queue therefore
  // takes a payload of up to 8176 bytes; a message that does not fit is dropped without a log
  // line.
  if (q.length + length + kComAppendMargin > kComBufferSize) return;
  q.data[q.length++] = (uint8_t)id;
  if (d.flags & (MSGF_RELIABLE | MSGF_SEMIRELIABLE)) {
    // Only the low 16 bits of seq travel. For ids without a reliable flag seq is ignored.
    wr_u16le(q.data + q.length, (uint32_t)seq);
    q.length += 2;
  }
  if (payload) {
    std::memcpy(q.data + q.length, payload, (size_t)length);
    q.length += length;
  }
}

// Appends a whole queue to a loop-back buffer when it stays below 8192.
void toLoopback(Buffer& lb, const Buffer& q) {
  // A queue goes over whole or not at all, so a message is never split between two blocks.
  if (lb.length + q.length < kComBufferSize) {
    std::memcpy(lb.data + lb.length, q.data, (size_t)q.length);
    lb.length += q.length;
  }
}

// Hands a loop-back buffer over as the current block: it is copied so that
// appends during parsing cannot touch the block being read.
const uint8_t* takeLoopback(Buffer& lb, Buffer& in, int32_t sender) {
  std::memcpy(in.data, lb.data, (size_t)lb.length);
  in.length = lb.length;
  // Emptying the buffer before parsing starts means that replies queued meanwhile form the next
  // block and are not wiped with this one.
  lb.length = 0;
  g_com.current = {in.data, in.length, sender};
  return in.data;
}

const uint8_t* takeTransport() {
  const ComTransport* t = g_com.transport;
  int32_t sender = 0, length = 0;
  const uint8_t* data = nullptr;
  if (t && t->receive && t->receive(&sender, &data, &length) && data && length > 0) {
    // Unlike a loop-back block, this one is not copied: current points at the memory the transport
    // returned.
    g_com.current = {data, length, sender};
    return data;
  }
  g_com.current.length = 0;
  g_com.current.sender = 0;
  return nullptr;
}

}  // namespace

void com_LoadMessageTable(const MessageDef* entries, int n) {
  // The whole table is cleared first, so entries from n upwards read as unused. More than 255
  // entries are cut off.
  std::memset(g_com.table, 0, sizeof g_com.table);
  std::memset(g_com.reserved, 0, sizeof g_com.reserved);
  if (n > kMsgTableEntries) n = kMsgTableEntries;
  for (int i = 0; i < n; ++i) g_com.table[i] = entries[i];
}

void com_LoadBuiltinMessageTable() {
  com_LoadMessageTable(kBuiltin, (int)(sizeof kBuiltin / sizeof kBuiltin[0]));
}

void com_SortMessageTable() {
  MessageDef* t = g_com.table;
  for (int i = 0; i < kMsgTableEntries; ++i) {
    if (t[i].id == i) continue;
    // The search starts at 0 because the slot of an undefined id below i may hold the wanted
    // entry. With the built-in table nothing has id 6, so slot 6 keeps id 8 until the pass for 8
    // fetches it from there.
    for (int j = 0; j < kMsgTableEntries; ++j) {
      if (t[j].id == i) {
        MessageDef tmp = t[i];
        t[i] = t[j];
        t[j] = tmp;
        break;
      }
    }
  }
  // Entry 0 and the entries of undefined ids end up holding whatever the
  // swaps left there; an undefined id must read as all zero.
  for (int i = 0; i < kMsgTableEntries; ++i)
    if (t[i].id != i) t[i] = MessageDef{};
}

// The sort must follow the load, since com_GetDef uses the id as an index. In stored order index 1
// holds id 2, so sizes and flags would be those of other messages.
void com_InitMessageTable() {
  com_LoadBuiltinMessageTable();
  com_SortMessageTable();
}

MessageDef* com_MessageTable() { return g_com.table; }

MessageDef com_GetDef(int id) {
  if (id < 0 || id >= kMsgTableEntries) return MessageDef{};
  return g_com.table[id];
}

bool com_HasSeq(int id) {
  return (com_GetDef(id).flags & (MSGF_RELIABLE | MSGF_SEMIRELIABLE)) != 0;
}

// Entry i occupies bytes 4i to 4i + 3. The 255 entries take 1020 bytes, and the reserved four
// complete the 1024.
void com_GetTableBytes(uint8_t out[kMsgTableBytes]) {
  for (int i = 0; i < kMsgTableEntries; ++i) {
    uint8_t* p = out + i * 4;
    p[0] = g_com.table[i].id;
    p[1] = g_com.table[i].flags;
    wr_u16le(p + 2, (uint16_t)g_com.table[i].size);
  }
  std::memcpy(out + kMsgTableEntries * 4, g_com.reserved, 4);
}

void com_SetTableBytes(int offset, const uint8_t* bytes, int n) {
  if (!bytes || n <= 0 || offset < 0 || offset >= kMsgTableBytes) return;
  if (n > kMsgTableBytes - offset) n = kMsgTableBytes - offset;
  uint8_t all[kMsgTableBytes];
  // The change is made on a full byte image of the table, so a piece may start or end in the
  // middle of an entry and the bytes around it survive. At offset 1022 with n = 10, two bytes are
  // taken, both reserved ones.
  com_GetTableBytes(all);
  std::memcpy(all + offset, bytes, (size_t)n);
  for (int i = 0; i < kMsgTableEntries; ++i) {
    const uint8_t* p = all + i * 4;
    g_com.table[i] = MessageDef{p[0], p[1], rd_s16le(p + 2)};
  }
  std::memcpy(g_com.reserved, all + kMsgTableEntries * 4, 4);
}

// Only the pointer is kept, so the operations must stay alive until another transport is set or
// com_ResetQueues runs.
void com_SetTransport(const ComTransport* ops) { g_com.transport = ops; }
const ComTransport* com_Transport() { return g_com.transport; }

void com_DropPlayer(int32_t player) {
  if (g_com.transport && g_com.transport->dropPlayer) g_com.transport->dropPlayer(player);
}

uint32_t com_PlayerAddress(int32_t player) {
  if (g_com.transport && g_com.transport->playerAddress) return g_com.transport->playerAddress(player);
  return 0;
}

int32_t com_ServerPlayerId() {
  const ComTransport* t = g_com.transport;
  return (t && t->serverPlayerId) ? t->serverPlayerId() : 0;
}

int32_t com_MyPlayerId() {
  const ComTransport* t = g_com.transport;
  return (t && t->myPlayerId) ? t->myPlayerId() : 0;
}

void com_ServerAddToMessageQueue(int id, int seq, const void* payload, int length) {
  addToQueue(g_com.serverQueue, "com_ServerAddToMessageQueue: incorrect size, id = %i", id, seq,
             payload, length);
}

void com_ClientAddToMessageQueue(int id, int seq, const void* payload, int length) {
  addToQueue(g_com.clientQueue, "com_ClientAddToMessageQueue: incorrect size, id = %i", id, seq,
             payload, length);
}

void com_ServerClearQueue() { g_com.serverQueue.length = 0; }
void com_ClientClearQueue() { g_com.clientQueue.length = 0; }

int com_ServerFlush(int32_t destination) {
  Buffer& q = g_com.serverQueue;
  int n = q.length;
  if (n == 0) return 0;
  const ComTransport* t = g_com.transport;
  int32_t serverId = (t && t->serverPlayerId) ? t->serverPlayerId() : 0;
  // The server's own player is reached through the loop-back. Without a transport serverId is 0,
  // so destination 0 then means the client on this machine.
  if (destination == serverId)
    toLoopback(g_com.toClient, q);
  else if (t && t->sendTo)
    t->sendTo(destination, q.data, n);
  // The queue is emptied whether or not a path took the bytes, and n is returned either way, so
  // the result does not confirm delivery.
  q.length = 0;
  return n;
}

int com_ClientFlush() {
  Buffer& q = g_com.clientQueue;
  int n = q.length;
  if (n == 0) return 0;
  // The client's path depends on where the server runs, not on a player id as in com_ServerFlush.
  if (serverHere())
    toLoopback(g_com.toServer, q);
  else if (g_com.transport && g_com.transport->sendToServer)
    g_com.transport->sendToServer(q.data, n);
  q.length = 0;
  return n;
}

const ComBlock& com_CurrentBlock() { return g_com.current; }

// Loop-back data goes before the transport and comes out as one block, even if several flushes
// filled it. It carries this machine's own player id as sender, so the server can treat its local
// client like any other player.
const uint8_t* com_ServerReceive() {
  if (g_com.toServer.length > 0) {
    const ComTransport* t = g_com.transport;
    int32_t me = (t && t->myPlayerId) ? t->myPlayerId() : 0;
    return takeLoopback(g_com.toServer, g_com.serverIn, me);
  }
  if (networkGame()) return takeTransport();
  g_com.current.length = 0;
  g_com.current.sender = 0;
  return nullptr;
}

const uint8_t* com_ClientReceive() {
  // The server's own client reads only the loop-back, never the transport.
  if (serverHere() || !networkGame()) {
    // Blocks from the local server carry sender 0, not a player id.
    if (g_com.toClient.length > 0) return takeLoopback(g_com.toClient, g_com.clientIn, 0);
    g_com.current.length = 0;
    g_com.current.sender = 0;
    return nullptr;
  }
  return takeTransport();
}

int com_ServerQueueLength() { return g_com.serverQueue.length; }
int com_ClientQueueLength() { return g_com.clientQueue.length; }
const uint8_t* com_ServerQueueData() { return g_com.serverQueue.data; }
const uint8_t* com_ClientQueueData() { return g_com.clientQueue.data; }
int com_LoopbackToClientLength() { return g_com.toClient.length; }
int com_LoopbackToServerLength() { return g_com.toServer.length; }
int com_ErrorLines() { return g_com.errorLines; }

// Because the transport goes too, com_SetTransport has to be called after this and not before.
void com_ResetQueues() {
  g_com.serverQueue.length = 0;
  g_com.clientQueue.length = 0;
  g_com.toClient.length = 0;
  g_com.toServer.length = 0;
  g_com.serverIn.length = 0;
  g_com.clientIn.length = 0;
  g_com.current = ComBlock{};
  g_com.transport = nullptr;
  g_com.errorLines = 0;
}

// *pos and *out are written only on success, so after a false return *pos still marks the start of
// the message that could not be read. An id without a table entry counts as a fixed message of
// size 0: one byte is skipped and parsing goes on.
bool com_NextMessage(const uint8_t* block, int32_t blockLength, int32_t* pos, ComMessage* out) {
  int32_t p = *pos;
  if (!block || p < 0 || p >= blockLength) return false;
  int id = block[p++];
  MessageDef d = com_GetDef(id);
  ComMessage m{};
  m.id = id;
  m.flags = d.flags;
  m.hasSeq = (d.flags & (MSGF_RELIABLE | MSGF_SEMIRELIABLE)) != 0;
  if (m.hasSeq) {
    if (blockLength - p < 2) return false;
    m.seq = rd_u16le(block + p);
    p += 2;
  }
  int32_t size;
  if (d.flags & MSGF_VARIABLE) {
    if (blockLength - p < 2) return false;
    size = rd_s16le(block + p);
    // The length counts its own two bytes, so anything smaller is impossible. p stays on the
    // prefix, which makes it part of the payload: id 18 with length 6 takes 1 + 2 + 6 = 9 bytes of
    // the block.
    if (size < 2) return false;
  } else {
    size = d.size;
    if (size < 0) return false;
  }
  // This holds both kinds of size to the bytes that are left, so a returned payload lies wholly
  // inside the block.
  if (size > blockLength - p) return false;
  m.payload = block + p;
  m.length = size;
  *pos = p + size;
  *out = m;
  return true;
}
