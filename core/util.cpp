/*
 * Feeds definition files and text files to a callback line by line, and adds a stream scramble, a
 * CRC, an error log, processor and system queries, a section profiler and block copies. Both file
 * readers cut their input into lines and pass them through deliver_line, which tokenises into one
 * shared buffer before the callback runs, so a callback that tokenises or reads another file loses
 * its own tokens. The system query zeroes its record first because its helpers write only what
 * they find. The token buffer, log switch and profiler totals are plain globals without locks, so
 * calls must not overlap between threads.
 */
#include "core/util.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/file.h"
#include "core/mem.h"
#include "platform/plat.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
// Stays undefined on other processors, where the #if tests below read it as 0 and take the
// portable paths.
#define UTIL_HAVE_CPUID 1
#endif

// ---------------------------------------------------------------- tokeniser

namespace {
// The extra byte holds the terminator of a line cut at UTIL_MAX_LINE. Tokens point into this copy,
// so they outlive the caller's line or file block.
char g_tokenLine[UTIL_MAX_LINE + 1];
}

TokenList util_TokeniseN(const char* line, size_t len) {
  TokenList list;
  list.count = 0;
  for (auto& t : list.tokens) t = nullptr;
  if (line == nullptr || len == 0 || line[0] == '\0') return list;

  size_t n = 0;
  while (n < len && n < static_cast<size_t>(UTIL_MAX_LINE) && line[n] != '\0') {
    g_tokenLine[n] = line[n];
    ++n;
  }
  g_tokenLine[n] = '\0';

  // newToken means that the next ordinary character starts a token, so a run of separators between
  // two words yields no empty token. The line a "b c",d gives a, b c and d.
  bool newToken = true;
  bool inQuotes = false;
  // The terminator at position n is visited too: a line that ends in a
  // separator gets one last empty token there.
  for (size_t i = 0; i <= n; ++i) {
    char c = g_tokenLine[i];
    if (!inQuotes && (c == ' ' || c == '\t' || c == ',')) {
      g_tokenLine[i] = '\0';
      newToken = true;
    } else if (c == '"') {
      // A quote also ends the token before it: x"y"z gives x, y and z. An empty pair followed by
      // more text gives no token, and an unclosed quote keeps the rest of the line together.
      inQuotes = !inQuotes;
      g_tokenLine[i] = '\0';
      newToken = true;
    } else if (newToken) {
      newToken = false;
      // Past the 30th token the walk goes on only to end that token at its
      // separator; later tokens are dropped.
      if (list.count < UTIL_MAX_TOKENS) list.tokens[list.count++] = &g_tokenLine[i];
    }
  }
  return list;
}

TokenList util_Tokenise(const char* line) {
  if (line == nullptr) return util_TokeniseN(nullptr, 0);
  return util_TokeniseN(line, strnlen(line, UTIL_MAX_LINE));
}

// ---------------------------------------------------------------- scramble

namespace {
// Only stored for callers: the readers take their key as an argument and do not look here.
uint32_t g_defKey = 0;
}

void util_SetDefFileKey(uint32_t key) { g_defKey = key; }
uint32_t util_GetDefFileKey() { return g_defKey; }

void util_Unscramble(uint8_t* data, size_t size, uint32_t key) {
  // A linear congruential stream seeded by the key, one byte of its high
  // bits XORed into each byte of the body.
  uint32_t state = key;
  // The state advances before its first use, so key 0 still alters the data: the first state is
  // 1013904223 (0x3C6EF35F) and the first byte is XORed with 0x3C. The stream depends on the
  // distance from the first byte, so a body must go through in one call; a second call for its
  // remainder would restart the stream.
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    data[i] = static_cast<uint8_t>(data[i] ^ (state >> 24));
  }
}

void util_Scramble(uint8_t* data, size_t size, uint32_t key) { util_Unscramble(data, size, key); }

// ---------------------------------------------------------------- line readers

namespace {

// Hands one line to the callback unless it is empty or a comment. Returns the
// callback result (0 for a skipped line).
int deliver_line(const char* text, size_t len, int lineNumber, UtilLineFn fn) {
  // The tokens decide, not the raw text: an indented or quoted '/' still marks a comment, while a
  // line of blanks alone yields one empty token and does reach the callback.
  TokenList list = util_TokeniseN(text, len);
  if (list.count == 0 || list.tokens[0][0] == '/') return 0;
  return fn(&list, lineNumber);
}

}  // namespace

int util_ParseDefBuffer(uint8_t* data, size_t size, UtilLineFn fn, uint32_t key) {
  if (fn == nullptr) return 0;
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  if (data == nullptr) {
    p = end = nullptr;
  } else if (key != 0 && size >= UTIL_DEF_HEAD_SIZE &&
             std::memcmp(data, UTIL_DEF_HEAD, UTIL_DEF_HEAD_SIZE) == 0) {
    // The head stays in the buffer afterwards, so a second parse of the same image with the key
    // would scramble the text again.
    util_Unscramble(data + UTIL_DEF_HEAD_SIZE, size - UTIL_DEF_HEAD_SIZE, key);
    p = data + UTIL_DEF_HEAD_SIZE;
  }

  int lineNumber = 1;
  while (p < end) {
    const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const uint8_t* lineEnd = lf ? lf : end;
    size_t len = static_cast<size_t>(lineEnd - p);
    // CR LF ends a line at the CR; a lone LF ends one too, so that files
    // edited on Linux read the same. A last line without a line end keeps
    // all its characters.
    if (lf && len > 0 && p[len - 1] == '\r') --len;
    int r = deliver_line(reinterpret_cast<const char*>(p), len, lineNumber, fn);
    if (r != 0) return r;
    ++lineNumber;
    p = lf ? lf + 1 : end;
  }
  // Reached only when no callback stopped the loop. The number is one past the last line: two
  // lines give calls with 1 and 2, then NULL with 3. An empty or null buffer gives just this call,
  // with 1.
  return fn(nullptr, lineNumber);
}

int util_ReadDefFile(const char* fileName, UtilLineFn fn, uint32_t key) {
  if (fileName == nullptr || !file_Exists(fileName)) return 1;
  int64_t size = file_FileSizeEx(fileName);
  if (size < 0) return 1;
  if (size > 0x7FFFFFFF) return 2;
  // One byte more than the file so that an empty file still gets a block.
  uint8_t* block = static_cast<uint8_t*>(mem_GetMemEx(static_cast<uint64_t>(size) + 1, 16, 0, "Def File"));
  if (block == nullptr) return 2;
  int64_t got = -1;
  if (file_OpenEx(fileName) != -1) {
    got = file_Read(block, size);
    // Closed before parsing, so this reader holds no file open while the callbacks run.
    file_Close();
  }
  // A failed open or read leaves got negative and gives 1. Otherwise only the bytes really read
  // are parsed, and a callback that stops with 1 or 2 looks to the caller like one of this
  // function's own errors.
  int r = got < 0 ? 1 : util_ParseDefBuffer(block, static_cast<size_t>(got), fn, key);
  mem_FreeMem(block);
  return r;
}

int util_ReadTextFile(const char* fileName, UtilLineFn fn) {
  if (fileName == nullptr || fn == nullptr) return 1;
  char path[1024];
  if (!plat_ResolvePath(fileName, path, sizeof path)) return 1;
  FILE* f = plat_OpenRegularFile(path, "r");
  if (f == nullptr) return 1;
  char line[700];
  int lineNumber = 1;
  int r = 0;
  // A line of 1500 characters arrives as pieces of 699, 699 and 102 and uses three line numbers. A
  // line of exactly 699 leaves its line feed for the next read, which then counts as an empty
  // line.
  while (std::fgets(line, sizeof line, f) != nullptr) {
    size_t len = std::strlen(line);
    if (len > 0 && line[len - 1] == '\n') {
      --len;
      if (len > 0 && line[len - 1] == '\r') --len;  // files written with CR LF
    }
    r = deliver_line(line, len, lineNumber, fn);
    if (r != 0) break;
    ++lineNumber;
  }
  std::fclose(f);
  if (r != 0) return r;
  return fn(nullptr, lineNumber);
}

// ---------------------------------------------------------------- CRC-32

namespace {

// One entry per byte value, each taken through eight polynomial steps, so that util_Crc32 needs
// one lookup per byte. Entry 1 starts as 0x01000000, reaches 0x80000000 after seven shifts, and
// the eighth step drops the top bit and leaves 0x04C11DB7.
struct CrcTable {
  uint32_t t[256];
  constexpr CrcTable() : t() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i << 24;
      for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
      t[i] = c;
    }
  }
};
constexpr CrcTable kCrc;

}  // namespace

uint32_t util_Crc32(const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  // The top byte of the running value picks the entry, as the non-reflected form needs. The start
  // value is fixed, so data in pieces cannot be summed by one call per piece.
  for (size_t i = 0; i < length; ++i) crc = (crc << 8) ^ kCrc.t[((crc >> 24) ^ p[i]) & 0xFF];
  return crc;
}

// ---------------------------------------------------------------- error log

namespace {
int g_errorLogOn = 0;
}

namespace {
int g_errorLogFailed = 0;  // the log's own failure has been reported

// Writes to standard error itself, because util_ReportSaveFailure would call util_ErrorLog again
// on the file that has just failed.
void errorlog_Failed(const char* reason) {
  if (g_errorLogFailed) return;
  g_errorLogFailed = 1;
  std::fprintf(stderr, "Cannot save %s: %s\n", UTIL_ERRORLOG_NAME, reason);
  std::fflush(stderr);
}
}  // namespace

int util_ErrorLog(const char* text) {
  if (!g_errorLogOn) return 0;
  FILE* f = plat_OpenRegularFile(UTIL_ERRORLOG_NAME, "a");
  if (f == nullptr) {
    errorlog_Failed(std::strerror(errno));
    return 0;
  }
  if (text != nullptr) std::fputs(text, f);
  std::time_t now = std::time(nullptr);
  // Stays zeroed when localtime gives NULL; the stamp then reads 1/0/1900, 0:00:00.
  std::tm local{};
  if (const std::tm* t = std::localtime(&now)) local = *t;
  std::fprintf(f, " - %i/%i/%i, %i:%02i:%02i\n", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
               local.tm_hour, local.tm_min, local.tm_sec);
  // The stream's error and errno are taken before fclose, which may change errno. fclose can fail
  // too, when it flushes buffered text, so its result also decides.
  const bool bad = std::ferror(f) != 0;
  const int why = errno;
  if (std::fclose(f) != 0 || bad) {
    errorlog_Failed(std::strerror(bad ? why : errno));
    return 0;
  }
  return 1;
}

void util_ReportSaveFailure(const char* fileName, const char* reason) {
  char line[600];
  std::snprintf(line, sizeof line, "Cannot save %s: %s", fileName ? fileName : "",
                reason && *reason ? reason : "unknown error");
  std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
  util_ErrorLog(line);
}

void util_ErrorLogEnable(int flag) {
  // Done for both settings, so switching the log off also discards what it holds.
  std::remove(UTIL_ERRORLOG_NAME);
  g_errorLogOn = flag ? 1 : 0;
  g_errorLogFailed = 0;
}

int util_ErrorLogIsOn() { return g_errorLogOn; }

// ---------------------------------------------------------------- file names

int util_SetExtension(char* name, size_t nameSize, const char* extension) {
  if (name == nullptr || nameSize == 0) return 0;
  if (extension == nullptr) extension = "";
  size_t len = strnlen(name, nameSize);
  if (len == nameSize) return 0;  // not terminated inside its buffer

  // Only the last path component can carry the extension.
  size_t base = 0;
  for (size_t i = 0; i < len; ++i)
    if (name[i] == '/' || name[i] == '\\') base = i + 1;
  size_t keep = len;
  // The first dot counts even at the start of the name: ".cfg" with "brr" becomes ".brr".
  for (size_t i = base; i < len; ++i)
    if (name[i] == '.') {
      keep = i;
      break;
    }

  size_t extLen = std::strlen(extension);
  // Kept name, dot, extension and terminator: "run1" with "brr" needs 4 + 1 + 3 + 1 = 9 bytes. The
  // test has to come before the first write for a refusal to leave the name alone.
  if (keep + 1 + extLen + 1 > nameSize) return 0;
  name[keep] = '.';
  std::memcpy(name + keep + 1, extension, extLen);
  name[keep + 1 + extLen] = '\0';
  return 1;
}

// ---------------------------------------------------------------- system info

void util_DecodeCacheDescriptors(uint32_t reg, int32_t* l1Data, int32_t* l1Code, int32_t* l2) {
  if (reg & 0x80000000u) return;
  // Goes from the low byte up, a later descriptor overwriting an earlier one for the same cache.
  // 0x0C040843 gives 0x43 (L2 512), 0x08 (code 16), 0x04 (no case) and 0x0C (data 16). Bytes
  // without a case leave the outputs alone, so the caller supplies the starting values.
  for (int i = 0; i < 4; ++i) {
    switch ((reg >> (8 * i)) & 0xFF) {
      case 0x06: *l1Code = 8; break;
      case 0x08: *l1Code = 16; break;
      case 0x0A: *l1Data = 8; break;
      case 0x0C: *l1Data = 16; break;
      case 0x40: *l2 = 0; break;
      case 0x41: *l2 = 128; break;
      case 0x42: *l2 = 256; break;
      case 0x43: *l2 = 512; break;
      case 0x44: *l2 = 1024; break;
      case 0x45: *l2 = 2048; break;
      default: break;
    }
  }
}

namespace {

#if UTIL_HAVE_CPUID
void fill_cpu(SystemInfo* info) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(0, &a, &b, &c, &d)) return;
  unsigned highest = a;
  std::memcpy(info->vendor + 0, &b, 4);
  std::memcpy(info->vendor + 4, &d, 4);
  std::memcpy(info->vendor + 8, &c, 4);
  info->vendor[12] = '\0';

  bool intel = std::strcmp(info->vendor, "GenuineIntel") == 0;
  bool amd = std::strcmp(info->vendor, "AuthenticAMD") == 0;
  // For other vendors only the vendor text is filled; the remaining processor fields keep their
  // zeroes.
  if (!intel && !amd) return;

  __cpuid(1, a, b, c, d);
  // An EAX of 0x0673 splits into type 0, family 6, model 7 and stepping 3. The extended family and
  // model bits above these are not added in.
  info->cpuType = static_cast<int32_t>((a >> 12) & 3);
  info->family = static_cast<int32_t>((a >> 8) & 15);
  info->model = static_cast<int32_t>((a >> 4) & 15);
  info->stepping = static_cast<int32_t>(a & 15);
  info->mmx = (d >> 23) & 1;
  info->simd = (d >> 25) & 1;
  info->serialNumber = (d >> 18) & 1;

  if (intel) {
    info->threeDNow = 0;
    if (highest >= 2) {
      info->cacheKnown = 1;
      unsigned rounds = 1;
      for (unsigned r = 0; r < rounds && r < 16; ++r) {
        __cpuid(2, a, b, c, d);
        // The low byte of the first EAX is the number of calls the full list takes. It is masked
        // off below so that the count is not decoded as a descriptor, and the loop ends after 16
        // rounds whatever it says.
        if (r == 0) rounds = a & 0xFF;
        uint32_t regs[4] = {a & 0xFFFFFF00u, b, c, d};
        for (uint32_t v : regs) util_DecodeCacheDescriptors(v, &info->l1DataKB, &info->l1CodeKB, &info->l2KB);
      }
    }
  } else {
    // Gives 0 without extended functions, which leaves the flags and sizes at zero. The highest
    // function is compared before each further call because CPUID does not return meaningful data
    // for a function above it.
    unsigned extHighest = __get_cpuid_max(0x80000000u, nullptr);
    if (extHighest >= 0x80000001u) {
      __cpuid(0x80000001u, a, b, c, d);
      info->threeDNow = (d >> 31) & 1;
      unsigned low = a & 0xFFFF;
      info->cacheKnown = 1;
      if (extHighest >= 0x80000005u) {
        __cpuid(0x80000005u, a, b, c, d);
        info->l1DataKB = static_cast<int32_t>(c >> 24);
        info->l1CodeKB = static_cast<int32_t>(d >> 24);
      }
      if (low >= 6 && extHighest >= 0x80000006u) {
        __cpuid(0x80000006u, a, b, c, d);
        info->l2KB = static_cast<int32_t>(c >> 16);
      }
    }
  }
}
#else
void fill_cpu(SystemInfo* info) { util_FillCpuWithoutProbe(info); }
#endif

// "6.1.0-18-amd64" → 6, 1, 0.
void parse_release(const char* s, int32_t* major, int32_t* minor, int32_t* build) {
  int32_t* out[3] = {major, minor, build};
  for (int i = 0; i < 3; ++i) {
    int32_t v = 0;
    bool any = false;
    while (*s >= '0' && *s <= '9') {
      // Further digits are consumed but dropped, which keeps the value at 999999999 or less,
      // within 32 bits. A part without digits ends the parse and leaves its field and the later
      // ones as they were.
      if (v < 100000000) v = v * 10 + (*s - '0');
      ++s;
      any = true;
    }
    if (!any) return;
    *out[i] = v;
    if (*s != '.') return;
    ++s;
  }
}

}  // namespace

void util_FillCpuWithoutProbe(SystemInfo* info) {
  if (info) info->mmx = 1;
}

void util_GetSystemInfo(SystemInfo* info) {
  if (info == nullptr) return;
  std::memset(info, 0, sizeof *info);
  fill_cpu(info);

  PlatSysInfo sys{};
  plat_GetSysInfo(&sys);
  info->cpuCount = sys.cpuCount;
  info->physTotal = sys.physTotal;
  info->physAvail = sys.physAvail;
  info->pageTotal = sys.swapTotal;
  info->pageAvail = sys.swapAvail;
  info->platformId = UTIL_OS_OTHER;
  // Both names are terminated first because parse_release and snprintf read up to a zero byte.
  sys.osName[sizeof sys.osName - 1] = '\0';
  sys.osRelease[sizeof sys.osRelease - 1] = '\0';
  parse_release(sys.osRelease, &info->osMajor, &info->osMinor, &info->osBuild);
  std::snprintf(info->servicePack, sizeof info->servicePack, "%s %s", sys.osName, sys.osRelease);
}

// ---------------------------------------------------------------- profiler

namespace {
int g_profileSection = 0;
uint32_t g_profileLast = 0;
uint32_t g_profileTotals[UTIL_PROFILE_SECTIONS];
}  // namespace

void util_ReadTSC(uint32_t* high, uint32_t* low) {
#if UTIL_HAVE_CPUID
  uint64_t t = __rdtsc();
#else
  uint64_t t = static_cast<uint64_t>(std::clock());
#endif
  if (high) *high = static_cast<uint32_t>(t >> 32);
  if (low) *low = static_cast<uint32_t>(t);
}

void util_ProfileSection(int section) {
  uint32_t hi = 0, lo = 0;
  util_ReadTSC(&hi, &lo);
  // Units of 1024 ticks, cut to 32 bits. The unsigned difference survives a wrap: from 0xFFFFFFFB
  // to 5 is 10 units. A section such as -1 pauses the charging: section 3 entered at 1000 and left
  // for -1 at 1500 gains 500, and the time after that is charged to none.
  uint32_t now = static_cast<uint32_t>(((static_cast<uint64_t>(hi) << 32) | lo) >> 10);
  if (g_profileSection >= 0 && g_profileSection < UTIL_PROFILE_SECTIONS)
    g_profileTotals[g_profileSection] += now - g_profileLast;
  g_profileLast = now;
  g_profileSection = section;
}

uint32_t util_ProfileTotal(int section) {
  if (section < 0 || section >= UTIL_PROFILE_SECTIONS) return 0;
  // Leaves out the running section's time since the last switch; the next util_ProfileSection call
  // adds it.
  return g_profileTotals[section];
}

void util_ProfileReset() {
  g_profileSection = 0;
  g_profileLast = 0;
  std::memset(g_profileTotals, 0, sizeof g_profileTotals);
}

// ---------------------------------------------------------------- blocks

int g_utilMmx = 0;

void util_CopyBlocks(const void* source, void* destination, uint32_t byteCount) {
  // For 70 bytes this gives 64 with the switch on and 68 with it off, so a caller that needs the
  // tail must copy it itself.
  size_t n = (g_utilMmx && byteCount >= 64) ? (byteCount / 64) * 64 : (byteCount / 4) * 4;
  // memmove allows the two ranges to overlap.
  if (n) std::memmove(destination, source, n);
}

void util_Fill32(void* destination, uint32_t value, uint32_t byteCount) {
  size_t n = (g_utilMmx && byteCount > 63) ? (byteCount / 64) * 64 : (byteCount / 4) * 4;
  uint8_t* d = static_cast<uint8_t*>(destination);
  // Goes through memcpy so that the destination needs no 4-byte alignment.
  for (size_t i = 0; i < n; i += 4) std::memcpy(d + i, &value, 4);
}
