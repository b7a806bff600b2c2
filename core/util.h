// Small utilities shared by the data readers: the line tokeniser, the
// definition-file and text-file line readers, the definition-file scramble,
// CRC-32, the error log, file-name extensions, the system information record,
// the time-stamp profiler and the block copy/fill helpers.
#pragma once
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- tokeniser

constexpr int UTIL_MAX_TOKENS = 30;
constexpr int UTIL_MAX_LINE = 1000;  // characters of a line that are tokenised

// A line split into tokens. The token pointers point into one static copy of
// the line owned by the tokeniser: they stay valid only until the next call
// of util_Tokenise (or of a reader, which tokenises every line).
struct TokenList {
  int32_t count;
  char* tokens[UTIL_MAX_TOKENS];
};

// Splits a line at blanks, tabs and commas; double quotes group blanks and
// commas into one token and are removed. Only the first 1000 characters are
// looked at and at most 30 tokens are kept. A line that ends in a separator or
// a closing quote gets one last empty token. NULL or "" give an empty list.
TokenList util_Tokenise(const char* line);
// Same over the first len bytes of a buffer that need not be terminated
// (a zero byte inside still ends the line).
TokenList util_TokeniseN(const char* line, size_t len);

// ---------------------------------------------------------------- line readers

// Line callback of the readers: a token list and its line number (from 1), or
// NULL once after the last line. A non-zero result stops the reading and is
// what the reader returns.
using UtilLineFn = int (*)(TokenList* list, int lineNumber);

// Reads a definition file through the file module (archives or loose files).
// Lines end with CR LF (a lone LF is accepted too); empty lines and lines
// whose first token begins with '/' are skipped but counted. key 0 reads the
// file as plain text; a non-zero key unscrambles a keyed file (one that
// starts with the 4-byte head below) before parsing, and reads a file
// without the head as plain text.
// The file image is held in a block of the current heap while it is read.
// Returns 1 when the file does not exist, 2 when no heap room, else the
// callback result that ended the read.
int util_ReadDefFile(const char* fileName, UtilLineFn fn, uint32_t key);

// The line loop of util_ReadDefFile over a file image in memory. The buffer
// is modified in place (unscrambled). Returns the callback result that ended
// the read.
int util_ParseDefBuffer(uint8_t* data, size_t size, UtilLineFn fn, uint32_t key);

// Reads a loose text file (a game name, resolved without regard to case) line by line (lines up to 699 characters; a longer
// line is cut into pieces that count as lines), same callback rules as the
// definition reader. Returns 1 when the file cannot be opened.
int util_ReadTextFile(const char* fileName, UtilLineFn fn);

// ---------------------------------------------------------------- scramble

// Keyed definition files ("items.def", "loop.def", animation tables) hide
// their text from casual reading. This is obfuscation, not a secret: the key
// is a constant of the program and the method is a simple keyed XOR stream.
// A keyed file is the 4-byte head UTIL_DEF_HEAD followed by the scrambled
// body; the body has the same length as the plain text.
constexpr uint8_t UTIL_DEF_HEAD[4] = {'D', 'F', 'K', '1'};
constexpr size_t UTIL_DEF_HEAD_SIZE = 4;
// The program's definition-file key; the configure hook installs it with
// util_SetDefFileKey at start-up.
constexpr uint32_t UTIL_DEF_KEY = 0x5B2D9E47u;

void util_SetDefFileKey(uint32_t key);
uint32_t util_GetDefFileKey();  // 0 until set

// Turns a scrambled body back into plain text in place. The stream is its own
// inverse, so util_Scramble is the same operation (the kit uses it to write
// keyed files).
void util_Unscramble(uint8_t* data, size_t size, uint32_t key);
void util_Scramble(uint8_t* data, size_t size, uint32_t key);

// ---------------------------------------------------------------- CRC-32

// Non-reflected CRC-32, polynomial 0x04C11DB7, initial value 0xFFFFFFFF, no
// final XOR. "123456789" gives 0x0376E6E7. A length of 0 gives 0xFFFFFFFF.
uint32_t util_Crc32(const void* data, size_t length);

// ---------------------------------------------------------------- error log

constexpr const char* UTIL_ERRORLOG_NAME = "errorlog.txt";

// When the log is on, appends the text (written as it is, never as a format)
// and " - month/day/year, h:mm:ss" in local time to "errorlog.txt" in the
// working directory. Returns 1 when written, 0 when the log is off or the
// file cannot be opened.
int util_ErrorLog(const char* text);
// Deletes "errorlog.txt" and switches the log on (non-zero) or off.
void util_ErrorLogEnable(int flag);
int util_ErrorLogIsOn();
// A file the game writes could not be saved: one line "Cannot save FILE:
// REASON" on standard error and, when the log is on, in the error log. A
// failure of the error log itself goes to standard error only, once until
// the log is switched again.
void util_ReportSaveFailure(const char* fileName, const char* reason);

// ---------------------------------------------------------------- file names

// Replaces everything after the first '.' of the file name (the last path
// component; a dot in a folder name does not count) with the extension, or
// appends '.' and the extension when the file name has no '.'.
// "demo.tar.gz" with "brr" gives "demo.brr"; "../demos/run1" gives
// "../demos/run1.brr". Returns 1, or 0 when the result would not fit in
// nameSize bytes (the name is then unchanged).
int util_SetExtension(char* name, size_t nameSize, const char* extension);

// ---------------------------------------------------------------- system info

// Operating-system platform ids of the record: 1 and 2 are the two Windows
// families; this program reports UTIL_OS_OTHER and names its system in
// servicePack.
constexpr int32_t UTIL_OS_OTHER = 0;
constexpr int32_t UTIL_OS_WINDOWS = 1;
constexpr int32_t UTIL_OS_NT = 2;

struct SystemInfo {
  char vendor[13];  // the 12 characters of CPUID function 0 (EBX, EDX, ECX)
  int32_t cpuType, family, model, stepping;
  int32_t mmx, threeDNow, simd;  // 0/1
  int32_t serialNumber;          // processor serial number feature flag
  int32_t cacheKnown;            // 0/1
  int32_t l1DataKB, l1CodeKB, l2KB;
  int32_t cpuCount;
  uint64_t physTotal, physAvail, pageTotal, pageAvail;  // bytes
  int32_t platformId;  // UTIL_OS_*
  int32_t osMajor, osMinor, osBuild;
  char servicePack[128];  // here: the system's name and release
};

// Zeroes the record, then fills it.
void util_GetSystemInfo(SystemInfo* info);
// The processor fields on a machine without the x86 feature probe: MMX is
// reported present, as the shell's own probe does there (the block copy and
// fill paths that test it are portable); the rest stays as it is.
void util_FillCpuWithoutProbe(SystemInfo* info);
// Decodes the four descriptor bytes of a CPUID function 2 register into the
// cache sizes (KB); a register with bit 31 set is ignored.
void util_DecodeCacheDescriptors(uint32_t reg, int32_t* l1Data, int32_t* l1Code, int32_t* l2);

// ---------------------------------------------------------------- profiler

constexpr int UTIL_PROFILE_SECTIONS = 64;

void util_ReadTSC(uint32_t* high, uint32_t* low);
// Charges the time since the previous call to the current section and makes
// the given section current (sections outside 0..63 are not charged).
void util_ProfileSection(int section);
uint32_t util_ProfileTotal(int section);
void util_ProfileReset();

// ---------------------------------------------------------------- blocks

// The block switch that the copy and fill helpers test; nothing sets it.
extern int g_utilMmx;
// With the switch on and at least 64 bytes, copies count / 64 whole 64-byte
// blocks; otherwise count / 4 32-bit words. The remainder is not copied.
void util_CopyBlocks(const void* source, void* destination, uint32_t byteCount);
// With the switch on and more than 63 bytes, fills count / 64 whole 64-byte
// blocks with the 32-bit value; otherwise count / 4 words.
void util_Fill32(void* destination, uint32_t value, uint32_t byteCount);
