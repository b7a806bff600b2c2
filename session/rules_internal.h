// Helpers shared by the rules and the gameplay services of the server.
#pragma once
#include <cstdint>

#include "core/session.h"
#include "core/strtbl.h"
#include "session/msg.h"
#include "session/server.h"
#include "shell/app.h"
#include "world/dcb.h"

namespace rules {

inline const char* text(const char* group, const char* item) {
  return strtbl_Text(app_GameTable(), group, item);
}

inline bool network() { return g_session.multiplayer != 0; }
// Outside a network game, or with a session value outside 0..8, the type reads as 0, so callers
// can compare or index without a range check of their own.
inline int32_t gameType() {
  return network() && g_session.gameType >= 0 && g_session.gameType <= 8 ? g_session.gameType : 0;
}
inline bool live(const DCB* d) {
  return d && d->itemIndex && !(d->flags & (DCB_F_DESTROYED | DCB_F_DYING));
}
// Gives -1 for a null object, a freed entry (itemIndex 0) or one without a definition.
inline int32_t itemId(const DCB* d) { return d && d->itemIndex && d->def ? d->def->id : -1; }
inline int32_t organic(const DCB* d) {
  int32_t i = d ? dcb_ObjectIndex(d) : -1;
  // Organics are the first 256 object indices; an item or a null pointer gives -1.
  return (i >= 0 && i < 256) ? i : -1;
}
inline bool inGame(const PlayerSlot* s) { return s && s->inUse && s->state == SLOT_IN_GAME; }

// A message without a body has kSize 0. C++ allows no empty array, so the buffer keeps one byte
// while msg_Encode still gets the true size.
template <class T>
void toSlot(int slot, const T& m) {
  uint8_t p[T::kSize > 0 ? T::kSize : 1];
  server_QueueToSlot(slot, T::kId, p, msg_Encode(m, p, T::kSize));
}
template <class T>
void toAll(const T& m) {
  uint8_t p[T::kSize > 0 ? T::kSize : 1];
  server_SendToAll(T::kId, p, msg_Encode(m, p, T::kSize));
}
template <class T>
void toActive(const T& m) {
  uint8_t p[T::kSize > 0 ? T::kSize : 1];
  server_SendToActive(T::kId, p, msg_Encode(m, p, T::kSize));
}
template <class T>
void toTeam(int team, const T& m) {
  uint8_t p[T::kSize > 0 ? T::kSize : 1];
  server_SendToTeam(team, T::kId, p, msg_Encode(m, p, T::kSize));
}

}  // namespace rules
