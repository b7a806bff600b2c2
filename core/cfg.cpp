#include "core/cfg.h"

#include <algorithm>
#include <cstring>

#include "core/file.h"
#include "core/mem.h"

namespace {

struct CfgParser {
  uint32_t fileSize;
  char* buffer;             // SysMem "config file buffer": the lines, each zero-terminated
  const char* currentLine;
  const char* previousLine;
  int32_t lineCount;
  int32_t currentIndex;
  int32_t labelCount;
  CfgLabel* labels;         // SysMem "config labels", sorted by name
};

CfgParser g_cfg;

bool is_name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_blank(char c) { return c == ' '; }  // tabs were turned into blanks at load

const char* next_line(const char* line) { return line + std::strlen(line) + 1; }

void advance() {
  g_cfg.previousLine = g_cfg.currentLine;
  g_cfg.currentLine = next_line(g_cfg.currentLine);
  ++g_cfg.currentIndex;
}

bool ends_section(const char* line) { return line[0] == '[' && !is_blank(line[1]); }

bool same_text_blind(const char* a, size_t alen, const char* b) {
  size_t blen = std::strlen(b);
  if (alen != blen) return false;
  for (size_t i = 0; i < alen; ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

int32_t to_int(const char* s) {
  // Decimal with an optional sign; stops at the first other character;
  // saturates instead of overflowing.
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  int64_t v = 0;
  while (*s >= '0' && *s <= '9') {
    v = v * 10 + (*s++ - '0');
    if (v > 0x80000000ll) v = 0x80000000ll;
  }
  if (neg) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

// Turns the raw file in the buffer into zero-terminated lines, in place:
// CR LF and a lone LF end a line (the lone LF for files edited on Linux),
// tabs and zero bytes become blanks, text after the last line end is
// dropped. Returns the line count.
int32_t split_lines(char* buf, size_t size) {
  size_t w = 0, lastEnd = 0;
  int32_t lines = 0;
  for (size_t r = 0; r < size; ++r) {
    char c = buf[r];
    if (c == '\r' && r + 1 < size && buf[r + 1] == '\n') continue;  // the LF ends the line
    if (c == '\n') {
      buf[w++] = '\0';
      lastEnd = w;
      ++lines;
      continue;
    }
    buf[w++] = (c == '\t' || c == '\0') ? ' ' : c;
  }
  buf[lastEnd] = '\0';
  return lines;
}

bool label_less(const CfgLabel& a, const CfgLabel& b) {
  int c = std::strcmp(a.name, b.name);  // lower-case names: bytes compare as unsigned
  if (c != 0) return c < 0;
  return a.lineIndex < b.lineIndex;
}

bool index_labels() {
  int32_t count = 0;
  const char* line = g_cfg.buffer;
  for (int32_t i = 0; i < g_cfg.lineCount; ++i, line = next_line(line))
    if (line[0] == '[' && is_name_char(line[1])) ++count;
  g_cfg.labelCount = 0;
  if (count == 0) return true;
  g_cfg.labels = static_cast<CfgLabel*>(mem_GetSysMemEx(sizeof(CfgLabel) * static_cast<size_t>(count), "config labels"));
  if (g_cfg.labels == nullptr) return false;
  line = g_cfg.buffer;
  for (int32_t i = 0; i < g_cfg.lineCount; ++i, line = next_line(line)) {
    if (!(line[0] == '[' && is_name_char(line[1]))) continue;
    CfgLabel& l = g_cfg.labels[g_cfg.labelCount++];
    int n = 0;
    for (const char* p = line + 1; is_name_char(*p) && n < CFG_LABEL_SIZE - 1; ++p) l.name[n++] = lower(*p);
    l.name[n] = '\0';
    l.lineIndex = i + 1;
    l.line = next_line(line);
  }
  std::sort(g_cfg.labels, g_cfg.labels + g_cfg.labelCount, label_less);
  return true;
}

// The buffer holds size bytes of the file plus a terminator.
int finish_load(uint32_t size) {
  g_cfg.fileSize = size;
  g_cfg.lineCount = split_lines(g_cfg.buffer, size);
  g_cfg.currentLine = g_cfg.buffer;
  g_cfg.previousLine = nullptr;
  g_cfg.currentIndex = 0;
  if (!index_labels()) {
    cfg_Unload();
    return 0;
  }
  return 1;
}

char* alloc_buffer(uint64_t size) {
  if (size >= 0xFFFFFFFFull) return nullptr;
  return static_cast<char*>(mem_GetSysMemEx(size + 1, "config file buffer"));
}

}  // namespace

int cfg_Load(const char* fileName) {
  cfg_Unload();  // reloading never leaks the previous file's blocks
  if (fileName == nullptr || !file_Exists(fileName)) return 0;
  int64_t size = file_FileSizeEx(fileName);
  if (size < 0) return 0;
  g_cfg.buffer = alloc_buffer(static_cast<uint64_t>(size));
  if (g_cfg.buffer == nullptr) return 0;
  // Read at most the size the buffer was made for, even if the file has
  // grown since it was measured.
  int64_t got = -1;
  if (file_OpenEx(fileName) != -1) {
    got = file_Read(g_cfg.buffer, size);
    file_Close();
  }
  if (got != size) {
    cfg_Unload();
    return 0;
  }
  return finish_load(static_cast<uint32_t>(size));
}

int cfg_LoadMemory(const void* data, size_t size) {
  cfg_Unload();
  if (data == nullptr && size != 0) return 0;
  g_cfg.buffer = alloc_buffer(size);
  if (g_cfg.buffer == nullptr) return 0;
  if (size) std::memcpy(g_cfg.buffer, data, size);
  return finish_load(static_cast<uint32_t>(size));
}

int cfg_Unload() {
  if (g_cfg.labels) mem_FreeSysMem(g_cfg.labels);
  if (g_cfg.buffer) mem_FreeSysMem(g_cfg.buffer);
  g_cfg = CfgParser{};
  return 1;
}

int cfg_LabelCompare(const char* name, const CfgLabel* label) {
  for (int i = 0; i < CFG_LABEL_SIZE - 1; ++i) {
    unsigned char a = static_cast<unsigned char>(lower(name[i]));
    unsigned char b = static_cast<unsigned char>(label->name[i]);
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
  return 0;
}

const char* cfg_FindLabel(const char* name) {
  if (name == nullptr || g_cfg.labelCount == 0) return nullptr;
  // Lower bound: the first label not below the name, so duplicates give the
  // one that comes first in the file.
  int32_t lo = 0, hi = g_cfg.labelCount;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (cfg_LabelCompare(name, &g_cfg.labels[mid]) > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo >= g_cfg.labelCount || cfg_LabelCompare(name, &g_cfg.labels[lo]) != 0) return nullptr;
  const CfgLabel& l = g_cfg.labels[lo];
  g_cfg.previousLine = g_cfg.currentLine;
  g_cfg.currentLine = l.line;
  g_cfg.currentIndex = l.lineIndex;
  return l.line;
}

int cfg_GetKey(const char* key, char* text, int textSize, int32_t* value) {
  if (value) *value = 0;
  if (key == nullptr || g_cfg.buffer == nullptr) return 0;
  size_t keyLen = std::strlen(key);
  while (g_cfg.currentIndex < g_cfg.lineCount) {
    char line[CFG_KEY_LINE + 1];
    size_t n = strnlen(g_cfg.currentLine, CFG_KEY_LINE);
    std::memcpy(line, g_cfg.currentLine, n);
    line[n] = '\0';
    advance();
    if (ends_section(line)) return 0;
    char* eq = std::strchr(line, '=');
    if (eq == nullptr) continue;
    size_t klen = static_cast<size_t>(eq - line);
    while (klen > 0 && is_blank(line[klen - 1])) --klen;
    if (klen != keyLen || !same_text_blind(line, klen, key)) continue;

    char* v = eq + 1;
    while (is_blank(*v)) ++v;
    char* end = std::strchr(v, ';');
    if (end == nullptr) end = v + std::strlen(v);
    while (end > v && is_blank(end[-1])) --end;
    *end = '\0';
    if (text && textSize > 0) {
      size_t len = std::min(static_cast<size_t>(end - v), static_cast<size_t>(textSize - 1));
      std::memcpy(text, v, len);
      text[len] = '\0';
    }
    if (value) *value = to_int(v);
    return 1;
  }
  return 0;
}

char* cfg_NextLine(char* buffer, int size) {
  if (g_cfg.buffer == nullptr || g_cfg.currentIndex >= g_cfg.lineCount) return nullptr;
  if (buffer == nullptr || size <= 0) return nullptr;
  size_t room = static_cast<size_t>(size - 1);
  size_t n = std::min(std::strlen(g_cfg.currentLine), room);
  std::memcpy(buffer, g_cfg.currentLine, n);
  if (n < room) buffer[n++] = '\n';
  buffer[n] = '\0';
  advance();
  return buffer;
}

int32_t cfg_CurrentIndex() { return g_cfg.buffer ? g_cfg.currentIndex : 0; }
int32_t cfg_LineCount() { return g_cfg.lineCount; }
int32_t cfg_LabelCount() { return g_cfg.labelCount; }
uint32_t cfg_FileSize() { return g_cfg.fileSize; }
