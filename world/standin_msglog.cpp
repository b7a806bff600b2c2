// Stand-in until the message logs land: chat lines go nowhere.
#include "world/msglog.h"

__attribute__((weak)) void msglog_AddChat(const char* /*text*/, int32_t /*colour*/) {}
__attribute__((weak)) void msglog_AddSystem(const char* /*text*/, int32_t /*colour*/) {}
