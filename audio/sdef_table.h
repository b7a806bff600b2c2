// The built-in list of sound ids and names, in the order it is written.
#pragma once
#include <cstdint>

struct SdefBuiltin {
  int32_t id;
  const char* name;
  uint32_t kind;  // 1 bank sound, 2 ambient sound
};

const SdefBuiltin* sdef_Builtin(int32_t* count);
