// Transport dispatch: the calls the menus and start-up make to host, join
// and close a network session.
#pragma once
#include <cstdint>

void net_Shutdown();  // closes the selected transport
// 0 ok, 1 still connecting, -1 failed.
int net_HostSession(const char* name, const char* playerName, int32_t maxPlayers,
                    const char* password, const int32_t userValues[4]);
// 0 ok, 1 failed.
int net_CreatePlayer(const char* name, int serverFlag, const uint8_t* data, int32_t length);
// 0 joined, 1 still connecting, -1 error, -2 wrong password, -3 full.
int net_JoinSession(int32_t node, const char* password);
// 0, or -2 on time-out.
int net_WaitServerId(int32_t seconds);
void net_CloseSession();
// The session list.
void net_ResetSessionList();
int net_EnumSessions();
int32_t net_SessionCount();
// User value 0..3 of a listed session (its first is the host's game type);
// 0 for an index outside the list.
int32_t net_SessionUserValue(int32_t index, int value);
