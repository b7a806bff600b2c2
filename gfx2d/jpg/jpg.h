// JPEG decoder: baseline sequential JFIF pictures held in memory, decoded into
// 32-bit pixels 0x00RRGGBB (top byte 0), rows top-down, width pixels a row.
//
// Both operations return 1 for success and 0 for failure, like the other
// menu-side loaders. Refusals of bad input are reported through the message
// sink (a message box without caption, error icon) unless a hook is set.
#pragma once
#include <cstdint>

// Largest picture accepted, in pixels (width × height). The terrain's colour
// maps are 1024 × 1024 and menu pictures are screen-sized; this leaves room
// for bigger pictures while keeping a corrupt header from asking for gigabytes.
constexpr int64_t JPG_MAX_PIXELS = int64_t(8192) * 8192;

// Finds the size of the first SOF0 frame that follows a JFIF APP0 segment.
// Returns 1 with *width and *height set, else 0 with both set to 0.
int jpg_GetDimensions(const uint8_t* buffer, int32_t length, int32_t* width, int32_t* height);

// Decodes the picture.
// allocate = 1: *width, *height and *pixels are cleared first; the pixels come
//   from malloc (width × height × 4 bytes, the caller frees them with free())
//   and the size is returned. On failure nothing stays allocated.
// allocate = 0: *pixels is the caller's buffer of *width × *height pixels and
//   the frame's size must equal it.
// Returns 1 once the picture is decoded (EOI reached after a scan), else 0.
int jpg_JPGToRGB(const uint8_t* buffer, int32_t length, int32_t* width, int32_t* height,
                 uint32_t** pixels, int allocate);

// Where refusal messages go. nullptr (the default) shows them in a message
// box; tests and the dedicated server may take them instead.
using JpgMessageFn = void (*)(const char* text);
void jpg_SetMessageHook(JpgMessageFn fn);
