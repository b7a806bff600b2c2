// Reliable delivery: every outgoing game message waits in one of 64 slots of
// its sender (the client, or one per player on the server), goes into the
// send queue on every second flush until it is acknowledged with message 20
// or its sends run out, and is then freed. Receivers drop copies they have
// seen by a short history of sequence numbers.
#pragma once
#include <cstdint>

constexpr int kRelSlots = 64;
constexpr int kRelPayload = 602;
constexpr int kRelSendsReliable = 1001;
constexpr int kRelSendsSemiReliable = 45;
constexpr int kRelSeqLast = 32000;      // the counter goes back to 1 after it
constexpr int kRelClientHistory = 256;  // received numbers the client keeps
constexpr int kRelServerHistory = 64;   // received numbers kept per player
constexpr int kAckId = 20;
constexpr int kRelPendingAcks = 256;  // acknowledgements one flush carries

struct ReliableSlot {
  int16_t seq;
  int16_t sendsLeft;  // the message goes out when odd
  int16_t length;
  int16_t delay;      // flushes still to wait before the first send
  uint8_t id;
  uint8_t inUse;
  uint8_t payload[kRelPayload];
};

// One sender's slots: the client's, or one player's on the server.
struct ReliableTable {
  ReliableSlot slots[kRelSlots];
  int32_t counter;     // next sequence number, 1..32000
  int32_t slotsInUse;  // server side: counted at every flush
  uint64_t used;       // bit i set while slots[i] is in use (kept by rel_*)
  // Acknowledgements waiting for the next flush, outside the 64 slots, so
  // that a block of many sequenced messages never crowds out other traffic.
  uint16_t pendingAcks[kRelPendingAcks];
  int32_t ackCount;
};

// Received sequence numbers, newest first; 0 is never a valid number.
struct SeqHistory {
  uint16_t seq[kRelClientHistory];
  int32_t size;  // entries used: 256 on the client, 64 per player
};

// The Delay setting (flushes before a message's first send), 0..100.
void rel_SetDelay(int delay);
int rel_GetDelay();

void rel_ResetTable(ReliableTable* t);                 // all free, counter 1
void rel_ResetHistory(SeqHistory* h, int size);        // all zero
// Queues a message in the first free slot. Id 0, a full table, a negative
// length or one above 602 bytes drop it; false then.
bool rel_Queue(ReliableTable* t, int id, const void* payload, int length);
// One flush of a table into the client queue (then com_ClientFlush) or the
// server queue (then com_ServerFlush to destination). Returns the bytes
// taken from the queue.
int rel_FlushClient(ReliableTable* t);
int rel_FlushServer(ReliableTable* t, int32_t destination);
// Message 20: frees every slot in use holding that number.
void rel_Acknowledge(ReliableTable* t, uint16_t seq);
// A received number: false when the history holds it (a copy, to skip);
// otherwise it is stored at the front and true is returned.
bool rel_CheckHistory(SeqHistory* h, uint16_t seq);
// What both dispatchers do for a message with a sequence number: queue
// message 20 with it in the replying table, then check the history.
bool rel_Receive(ReliableTable* reply, SeqHistory* h, uint16_t seq);
// The same with the acknowledgement kept beside the slots: the next flush
// puts one message 20 per number at the front of its block. A number that
// finds the list full is not acknowledged now; the sender's resend is.
bool rel_ReceiveSeq(ReliableTable* reply, SeqHistory* h, uint16_t seq);
int rel_SlotsInUse(const ReliableTable* t);

// ---------------------------------------------------------------- client

ReliableTable* rel_ClientTable();
SeqHistory* rel_ClientHistory();
// Clears the client's slots and history, counter 1 (part of client_Reset).
void rel_ResetClient();
void client_SendMessage(int id, const void* payload, int length);
// One flush of the client's slots, then com_ClientFlush.
int client_FlushMessages();

// ---------------------------------------------------------------- server

// Queues a message for one player, in that player's table.
void server_QueueMessage(ReliableTable* slot, int id, const void* payload, int length);
