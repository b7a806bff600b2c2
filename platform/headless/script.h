// The headless input script: timed input events, one a line. The format is
// described at the top of script.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum ScriptKind : uint8_t {
  SCRIPT_KEY,     // vk, down, ext
  SCRIPT_CHAR,    // ch
  SCRIPT_TYPE,    // text
  SCRIPT_MOVE,    // x, y
  SCRIPT_BUTTON,  // button (0 left, 1 right, 2 middle), down, x, y
  SCRIPT_WHEEL,   // delta
  SCRIPT_CLOSE,
  SCRIPT_FOCUS,   // down = gained
};

struct ScriptEvent {
  uint32_t time = 0;  // ms from the start of the clock
  ScriptKind kind = SCRIPT_CLOSE;
  bool down = false;
  bool ext = false;
  uint32_t vk = 0;
  uint32_t ch = 0;
  int button = 0;
  int x = 0, y = 0;
  int delta = 0;
  std::string text;
  int line = 0;
};

// Parses the whole text; on the first bad line returns false, leaves out
// untouched and puts "input script line N: reason" into error.
bool script_Parse(const char* text, size_t size, std::vector<ScriptEvent>* out, std::string* error);

// Limits that keep a hostile script bounded.
constexpr size_t kScriptMaxLine = 1024;
constexpr size_t kScriptMaxEvents = 100000;
constexpr size_t kScriptMaxBytes = 16u << 20;
