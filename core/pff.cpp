// PFF archives: opening and checking the directory, bisection lookups,
// entry reads, the scrambling keystream and the archive pair.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "platform/plat.h"

namespace {

// Each step can be undone (xor-shifts and multiplications by odd constants), so distinct inputs
// give distinct outputs. Zero maps to zero.
uint32_t mix32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// Memory-backed and file-backed archives both read through here. The offset test comes first
// because fileSize - off would wrap below zero without it. The result may be shorter than n, so
// callers compare or use the count.
size_t arc_ReadAt(PffArchive* a, uint64_t off, void* out, size_t n) {
  if (off >= a->fileSize) return 0;
  n = static_cast<size_t>(std::min<uint64_t>(n, a->fileSize - off));
  if (a->memory) {
    std::memcpy(out, a->memory + off, n);
    return n;
  }
  if (!a->file || fseeko(a->file, static_cast<off_t>(off), SEEK_SET) != 0) return 0;
  return std::fread(out, 1, n, a->file);
}

// Stops once the terminator is copied and leaves the rest of dst as it was. Going through unsigned
// char keeps bytes above 127 valid for toupper.
void upper_Copy(char* dst, const char* src, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(src[i]);
    dst[i] = static_cast<char>(std::toupper(c));
    if (!c) break;
  }
}

// Reads and checks the header and the directory; false refuses the archive.
bool arc_Load(PffArchive* a) {
  if (a->fileSize < PFF_HEADER_MIN) return false;
  if (arc_ReadAt(a, 0, a->header, PFF_HEADER_MIN) != PFF_HEADER_MIN) return false;
  uint32_t headerSize = rd_u32le(a->header + 0);
  uint32_t count = rd_u32le(a->header + 8);
  uint32_t table = rd_u32le(a->header + 16);
  if (headerSize < PFF_HEADER_MIN || headerSize > a->fileSize) return false;
  // The product is widened to 64 bits so a large count can't wrap, and it is bounded by the file
  // size before any memory is requested.
  if (!bytes_InRange(table, static_cast<uint64_t>(count) * PFF_ENTRY_SIZE, a->fileSize)) return false;

  a->entries = static_cast<PffEntry*>(
      mem_GetSysMemEx(static_cast<uint64_t>(count) * sizeof(PffEntry), "PFF HEADERS"));
  if (!a->entries && count) return false;
  a->count = count;

  // The directory is read in batches of up to 64 records: 130 entries take reads of 64, 64 and 2.
  uint8_t chunk[64 * PFF_ENTRY_SIZE];
  for (uint32_t i = 0; i < count;) {
    uint32_t n = std::min<uint32_t>(64, count - i);
    size_t bytes = n * PFF_ENTRY_SIZE;
    if (arc_ReadAt(a, table + static_cast<uint64_t>(i) * PFF_ENTRY_SIZE, chunk, bytes) != bytes)
      return false;
    for (uint32_t k = 0; k < n; ++k) {
      const uint8_t* r = chunk + k * PFF_ENTRY_SIZE;
      PffEntry& e = a->entries[i + k];
      std::memset(&e, 0, sizeof e);
      e.flags = r[2];
      e.offset = rd_u32le(r + 4);
      e.size = rd_u32le(r + 8);
      const char* name = reinterpret_cast<const char*>(r + 16);
      // Sorting and lookup use strcmp, so a name with no terminator inside its field refuses the
      // whole archive.
      if (!std::memchr(name, 0, PFF_NAME_SIZE)) return false;
      if (!bytes_InRange(e.offset, e.size, a->fileSize)) return false;
      upper_Copy(e.name, name, PFF_NAME_SIZE);
    }
    i += n;
  }
  // pff_FindEntry bisects on this order, so the sort has to follow the upper-casing.
  std::sort(a->entries, a->entries + count,
            [](const PffEntry& x, const PffEntry& y) { return std::strcmp(x.name, y.name) < 0; });
  a->open = 1;
  a->notFound = 0;
  a->reportErrors = 1;
  a->current = nullptr;
  return true;
}

// The zero fill lets pff_Close take an archive that failed at any later stage, since it skips a
// null file or entries pointer.
PffArchive* arc_New(const char* path) {
  size_t len = path ? std::strlen(path) : 0;
  if (len >= PFF_PATH_SIZE) return nullptr;
  auto* a = static_cast<PffArchive*>(mem_GetSysMemEx(sizeof(PffArchive), "PFF STRUCT"));
  if (!a) return nullptr;
  std::memset(a, 0, sizeof *a);
  if (len) std::memcpy(a->path, path, len);
  a->path[len] = '\0';
  return a;
}

}  // namespace

// Each byte's key depends only on its position, so a range may start anywhere, and a second pass
// restores the data. With pos 6 and n 4, the loop uses bytes 2 and 3 of word 1, then bytes 0 and 1
// of word 2.
void pff_Scramble(uint8_t* data, size_t n, uint64_t pos) {
  for (size_t i = 0; i < n;) {
    uint64_t p = pos + i;
    uint32_t word = mix32(PFF_SCRAMBLE_KEY ^ static_cast<uint32_t>(p >> 2) ^
                          mix32(static_cast<uint32_t>(p >> 34)));
    for (unsigned b = static_cast<unsigned>(p & 3); b < 4 && i < n; ++b, ++i)
      data[i] ^= static_cast<uint8_t>(word >> (8 * b));
  }
}

PffArchive* pff_Open(const char* path) {
  PffArchive* a = arc_New(path);
  if (!a) return nullptr;
  char host[1024];
  // Only a regular file is an archive: anything else is not found.
  if (plat_ResolvePath(path, host, sizeof host)) a->file = plat_OpenRegularFile(host, "rb");
  if (a->file && fseeko(a->file, 0, SEEK_END) == 0) {
    off_t size = ftello(a->file);
    a->fileSize = size > 0 ? static_cast<uint64_t>(size) : 0;
    if (arc_Load(a)) return a;
  }
  pff_Close(a);
  return nullptr;
}

// The buffer is neither copied nor freed by the archive, so it must outlive it. Null data counts
// as size 0, which arc_Load refuses.
PffArchive* pff_OpenMemory(const uint8_t* data, size_t size, const char* name) {
  PffArchive* a = arc_New(name);
  if (!a) return nullptr;
  a->memory = data;
  a->fileSize = data ? size : 0;
  if (arc_Load(a)) return a;
  pff_Close(a);
  return nullptr;
}

void pff_Close(PffArchive* a) {
  if (!a) return;
  // Runs before anything is released, while the archive pointer is still valid.
  file_ForgetArchive(a);
  if (a->file) std::fclose(a->file);
  if (a->entries) mem_FreeSysMem(a->entries);
  mem_FreeSysMem(a);
}

// The result points into the archive's own table and dies with pff_Close. A miss is recorded up
// front, so every early return leaves notFound set and current null.
const PffEntry* pff_FindEntry(const char* name, PffArchive* a) {
  if (!a) return nullptr;
  a->current = nullptr;
  a->notFound = 1;
  if (!name) return nullptr;
  size_t len = std::strlen(name);
  if (len >= 32) return nullptr;
  char key[32];
  upper_Copy(key, name, len + 1);
  // The search range is half open: with 5 entries mid starts at 2, and a smaller key leaves 0 to
  // 1. An empty archive skips the loop.
  size_t lo = 0, hi = a->count;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = std::strcmp(key, a->entries[mid].name);
    if (c == 0) {
      a->current = &a->entries[mid];
      a->notFound = 0;
      return a->current;
    }
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  return nullptr;
}

// pos counts from the entry's start, and reads stop at its end: size 100, pos 90 and n 64 give at
// most 10 bytes.
size_t pff_ReadEntry(PffArchive* a, const PffEntry* e, uint64_t pos, void* out, size_t n) {
  if (!a || !e || !out || pos >= e->size) return 0;
  n = static_cast<size_t>(std::min<uint64_t>(n, e->size - pos));
  size_t got = arc_ReadAt(a, e->offset + pos, out, n);
  // The keystream runs on the position within the entry, not the archive, and covers only the
  // bytes actually read.
  if (e->flags & 1) pff_Scramble(static_cast<uint8_t*>(out), got, pos);
  return got;
}

// ---------------------------------------------------------------- the pair

namespace {
struct ArchivePair {
  PffArchive* main;
  char mainPath[PFF_PATH_SIZE];
  PffArchive* second;
  char secondPath[PFF_PATH_SIZE];
};
ArchivePair g_pair;

void path_Keep(char* dst, const char* src) {
  std::snprintf(dst, PFF_PATH_SIZE, "%s", src ? src : "");
}
}  // namespace

// Returns 0 only when both archives opened. After a 1, whichever one did open stays in place and
// usable.
int pff_OpenPair(const char* mainName, const char* secondName, const char* directory) {
  pff_ClosePair();
  g_pair.main = pff_Open(mainName);
  if (g_pair.main) path_Keep(g_pair.mainPath, mainName);
  g_pair.second = pff_Open(secondName);
  if (g_pair.second) {
    path_Keep(g_pair.secondPath, secondName);
  } else if (directory) {
    char joined[PFF_PATH_SIZE];
    // The directory is tried only after the plain second name failed, and secondPath keeps the
    // form that worked.
    if (file_JoinPath(joined, sizeof joined, directory, secondName)) {
      g_pair.second = pff_Open(joined);
      if (g_pair.second) path_Keep(g_pair.secondPath, joined);
    }
  }
  // arc_Load turns reportErrors on for each archive, so it can only be cleared after opening.
  if (g_pair.main) g_pair.main->reportErrors = 0;
  if (g_pair.second) g_pair.second->reportErrors = 0;
  file_SetCurrentArchive(g_pair.main);
  return (g_pair.main && g_pair.second) ? 0 : 1;
}

void pff_ClosePair() {
  pff_Close(g_pair.main);
  pff_Close(g_pair.second);
  // Clearing the pointers makes a repeated close harmless, as pff_Close ignores null.
  g_pair = ArchivePair{};
}

// Main is probed before second, so it wins when both have the name. The archive that matched stays
// current; on a miss main is current again.
int pff_SelectForFile(const char* name) {
  file_SetCurrentArchive(g_pair.main);
  if (file_Exists(name)) return 1;
  if (g_pair.second) {
    file_SetCurrentArchive(g_pair.second);
    if (file_Exists(name)) return 1;
  }
  file_SetCurrentArchive(g_pair.main);
  return 0;
}

void pff_SelectMain() { file_SetCurrentArchive(g_pair.main); }

PffArchive* pff_MainArchive() { return g_pair.main; }
PffArchive* pff_SecondArchive() { return g_pair.second; }
