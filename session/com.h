// The message layer: the message table, the server's and the client's send
// queues, the two loop-back buffers between a server and a client on the same
// machine, the current received block, and the block parser that both
// dispatchers use. Which path a block takes follows the session record: a
// network game or not, and whether this machine runs the server.
#pragma once
#include <cstdint>

// One entry of the message table (4 bytes on the wire: id, flags, int16 size).
struct MessageDef {
  uint8_t id;     // 0 for an unused entry
  uint8_t flags;  // MSGF_*
  int16_t size;   // payload size of a fixed-size id
};

enum : uint8_t {
  MSGF_VARIABLE = 0x01,      // payload starts with an int16 total length (itself included)
  MSGF_RELIABLE = 0x02,      // kept and resent until acknowledged (1001 flushes)
  MSGF_SEMIRELIABLE = 0x04,  // kept and resent for 45 flushes
};

constexpr int kMsgTableEntries = 255;
constexpr int kMsgTableBytes = 1024;  // 255 entries and 4 reserved bytes
constexpr int kComBufferSize = 8192;
constexpr int kComAppendMargin = 16;

// ---------------------------------------------------------------- the table

// Loads the built-in entries in their stored order (not sorted).
void com_LoadBuiltinMessageTable();
// Replaces the table with n entries (the rest zero), as stored; for tests
// and for start-up.
void com_LoadMessageTable(const MessageDef* entries, int n);
// Brings the table into id order: entry i holds id i afterwards.
void com_SortMessageTable();
// Start-up: the built-in table, sorted.
void com_InitMessageTable();
// The 255 entries; lookups index them by id.
MessageDef* com_MessageTable();
// Entry of an id (an all-zero entry for ids outside 0..254).
MessageDef com_GetDef(int id);
// True when the id carries a 16-bit sequence number on the wire.
bool com_HasSeq(int id);
// The table as it travels in message 1 (1024 bytes).
void com_GetTableBytes(uint8_t out[kMsgTableBytes]);
// Overwrites n table bytes from offset (message 1); bytes outside the table
// are ignored.
void com_SetTableBytes(int offset, const uint8_t* bytes, int n);

// ---------------------------------------------------------------- transport

// The transport operations the layer sends and receives through; installed
// by the transport dispatch (or a test). Unset operations send nothing and
// receive nothing.
struct ComTransport {
  int (*sendTo)(int32_t player, const uint8_t* data, int32_t length);
  int (*sendToServer)(const uint8_t* data, int32_t length);
  // One received message: true with its sender, data and length.
  bool (*receive)(int32_t* sender, const uint8_t** data, int32_t* length);
  int32_t (*serverPlayerId)();  // the transport's id of the server's own player
  int32_t (*myPlayerId)();      // this machine's own id
  // Host side: ends a remote player's connection; nothing when unset.
  void (*dropPlayer)(int32_t player);
  // A player's IPv4 address (first octet in the low byte); 0 when unset.
  uint32_t (*playerAddress)(int32_t player);
};
void com_SetTransport(const ComTransport* ops);  // null: none
const ComTransport* com_Transport();
void com_DropPlayer(int32_t player);
uint32_t com_PlayerAddress(int32_t player);
int32_t com_ServerPlayerId();  // 0 without a transport
int32_t com_MyPlayerId();      // 0 without a transport

// ---------------------------------------------------------------- queues

void com_ServerAddToMessageQueue(int id, int seq, const void* payload, int length);
void com_ClientAddToMessageQueue(int id, int seq, const void* payload, int length);
void com_ServerClearQueue();
void com_ClientClearQueue();
// Sends the server queue to one player and empties it; returns the bytes
// taken from the queue.
int com_ServerFlush(int32_t destination);
// Sends the client queue to the server (loop-back on a server machine) and
// empties it; returns its length.
int com_ClientFlush();

// Current received block: set by the receive operations, read by the
// dispatchers.
struct ComBlock {
  const uint8_t* data;
  int32_t length;
  int32_t sender;
};
const ComBlock& com_CurrentBlock();
// Next block for the server / the client, or null.
const uint8_t* com_ServerReceive();
const uint8_t* com_ClientReceive();

// Lengths for tests and the status displays.
int com_ServerQueueLength();
int com_ClientQueueLength();
const uint8_t* com_ServerQueueData();
const uint8_t* com_ClientQueueData();
int com_LoopbackToClientLength();
int com_LoopbackToServerLength();
// Error-log lines the layer has written since the last reset.
int com_ErrorLines();

// Empties both queues, both loop-back buffers and the current block, and
// removes the transport. The table is not touched.
void com_ResetQueues();

// ---------------------------------------------------------------- parsing

// One message of a block as the parser found it.
struct ComMessage {
  int id;
  uint8_t flags;
  bool hasSeq;
  uint16_t seq;
  const uint8_t* payload;  // a variable-size payload starts at its int16 length
  int32_t length;          // payload bytes (all of them, the length field included)
};

// Reads the message at *pos of a block and advances *pos past it. Returns
// false at the end of the block, and when the rest cannot be a whole message
// (a cut-off id, sequence number or payload, a length prefix below 2 or past
// the end, a negative table size): the rest of the block is then ignored.
bool com_NextMessage(const uint8_t* block, int32_t blockLength, int32_t* pos, ComMessage* out);
