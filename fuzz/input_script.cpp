// Fuzzes the headless input-script parser: any bytes must give either events
// or a line-numbered error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ScriptEvent> events;
  std::string error;
  const bool ok = script_Parse(reinterpret_cast<const char*>(data), size, &events, &error);
  if (ok) {
    uint32_t last = 0;
    for (const ScriptEvent& e : events) {
      if (e.time < last || e.line <= 0) __builtin_trap();  // order is guaranteed
      last = e.time;
    }
  } else if (error.rfind("input script line ", 0) != 0) {
    __builtin_trap();
  }
  return 0;
}
