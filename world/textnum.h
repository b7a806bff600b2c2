// Number and name helpers of the world's text readers ("items.def",
// animation tables): bounded copies into fixed fields and integer-only
// number parsing (no floating point reaches world data).
#pragma once
#include <cstddef>
#include <cstdint>

// Decimal integer from the leading characters (optional sign, then digits;
// 0 for none), held within the int32 range.
int32_t textnum_Int(const char* text);
// A 64-bit value held within the int32 range.
int32_t textnum_Clamp32(int64_t value);
// A decimal number such as "1.25" or "-3.5" as 16.16 fixed point, truncated
// toward zero and held within the int32 range; 0 when there are no digits.
int32_t textnum_Fixed16(const char* text);
// Copies text into a field of size bytes: at most size-1 characters, the rest
// of the field zero.
void textnum_CopyField(char* field, size_t size, const char* text);
// True when text is a plain file name that fits a field of size bytes with
// its terminator: not empty, no '/', '\\' or ':', and no "..".
bool textnum_IsPlainName(const char* text, size_t size);
