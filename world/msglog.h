// The message logs: system messages, chat and their history.
#pragma once
#include <cstdint>

void msglog_Clear();
void msglog_AddSystem(const char* text, uint32_t colour);
