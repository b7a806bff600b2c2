// The present path's frame copy: 32-bit 0x00RRGGBB rows into a destination
// with its own pitch (a locked streaming texture). The two pitches are in
// bytes and may differ; rows are copied whole.
#pragma once
#include <cstdint>

void plat_CopyFrame32(void* dst, int dstPitchBytes, const uint32_t* src, int srcPitchBytes, int width,
                      int height);
