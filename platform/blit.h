// The present path's frame copy: 32-bit 0x00RRGGBB rows into a destination
// with its own pitch (a locked streaming texture). The two pitches are in
// bytes and may differ; rows are copied whole.
#pragma once
#include <cstdint>

void plat_CopyFrame32(void* dst, int dstPitchBytes, const uint32_t* src, int srcPitchBytes, int width,
                      int height);

// Runs fn(ctx, begin, end) over pieces of the rows [0, rows) that together
// cover them once, perhaps on several threads at a time, and returns when all
// are done. A big frame copy is memory-bound: spread over the game's drawing
// threads it takes a fraction of the time of one thread.
using PlatRowRunner = void (*)(int rows, void (*fn)(void* ctx, int begin, int end), void* ctx);
// Installs the runner big copies use (nullptr: copy on the calling thread).
void plat_SetRowRunner(PlatRowRunner runner);
