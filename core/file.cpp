// The file module: one current file, the search order over loose files and
// the current archive, and the loose-file operations of the writers.
#include "core/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/mem.h"
#include "core/util.h"
#include "platform/plat.h"

namespace {

constexpr size_t kHostPath = 1024;

// A loose file stays open when an archive entry becomes current, so loose and entryOpen can both
// be set. entryOpen decides which one file_Read and file_Seek use; the OnDisk calls look at loose
// alone.
struct FileState {
  FILE* loose;            // the current loose file
  int looseHandle;
  uint64_t loadedSize;
  PffArchive* archive;    // the current archive for the search order
  int stripPath;          // never set: lookups use the whole path
  int entryOpen;          // the current file is an archive entry
  PffArchive* entryArchive;
  int diskFirst;
  int failed;             // the last loose-file open failed
  int errorBoxes;
  // Empty for files opened for reading, and that is how report_WriteFailure tells them from saves.
  // Longer names are cut to 255 characters.
  char writing[256];      // the game name of the current file when file_Create made it
  int writeReported;      // its failed save has been reported
};

FileState g_file;
// Loose handles start at 3, so they never equal the 1 that file_OpenEx returns for an archive
// entry. The counter sits outside FileState, so file_Reset does not restart it.
int g_nextHandle = 3;

int handle_Next() {
  int h = g_nextHandle;
  g_nextHandle = (g_nextHandle >= 0x7FFFFFF0) ? 3 : g_nextHandle + 1;
  return h;
}

// Opens a loose file by game name; NULL when it is missing or not a regular
// file (a directory, FIFO or device counts as not found).
FILE* loose_Open(const char* path, const char* mode) {
  if (!path || !*path) return nullptr;
  char host[kHostPath];
  if (!plat_ResolvePath(path, host, sizeof host)) return nullptr;
  return plat_OpenRegularFile(host, mode);
}

// Measures by seeking to the end, then puts the read position back, so a stream in use can be
// measured. Gives -1 when the end cannot be reached.
int64_t loose_Size(FILE* f) {
  int64_t here = ftello(f);
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  int64_t size = ftello(f);
  fseeko(f, here < 0 ? 0 : here, SEEK_SET);
  return size;
}

// Reports once per created file: when a write fails and the close then fails too, the player hears
// of it a single time.
void report_WriteFailure(int why) {
  if (!g_file.writing[0] || g_file.writeReported) return;
  g_file.writeReported = 1;
  util_ReportSaveFailure(g_file.writing, std::strerror(why));
}

void loose_CloseCurrent() {
  // Buffered bytes may reach the disk only in fclose, so a full disk can show up here first. The
  // report needs the name in writing, which is why that is cleared afterwards.
  if (g_file.loose && std::fclose(g_file.loose) != 0) report_WriteFailure(errno);
  g_file.loose = nullptr;
  g_file.looseHandle = 0;
  g_file.writing[0] = 0;
  g_file.writeReported = 0;
}

void box_CannotOpen(const char* path, const char* caption) {
  char text[600];
  std::snprintf(text, sizeof text, "Cannot open file %s", path ? path : "");
  plat_MessageBox(caption, text, MB_OK);
}

// Where the search order found a name.
struct Hit {
  FILE* loose;              // the open loose file, when asked for (the caller owns it)
  bool looseFound;
  PffArchive* archive;
  const PffEntry* entry;
  // Tells a miss inside an archive from a search that never asked one; report_Miss shows the
  // archive's box only for the former.
  bool triedArchive;
  bool found() const { return entry || looseFound; }
};

// Disk-first: the loose file, else the current archive. Otherwise the current
// archive only (a miss is not retried on disk), or the loose file when no
// archive is current.
Hit locate(const char* path, bool openLoose) {
  Hit hit{};
  // Existence is proved by really opening the file. When only the answer is wanted the stream is
  // closed at once, so no Hit carries a stream its caller did not ask for.
  auto tryLoose = [&]() {
    FILE* f = loose_Open(path, "rb");
    if (!f) return false;
    hit.looseFound = true;
    if (openLoose) hit.loose = f;
    else std::fclose(f);
    return true;
  };
  auto tryArchive = [&]() {
    if (!g_file.archive) return false;
    hit.triedArchive = true;
    const PffEntry* e = pff_FindEntry(path, g_file.archive);
    if (!e) return false;
    hit.archive = g_file.archive;
    hit.entry = e;
    return true;
  };
  // With diskFirst 0 and an archive current, a name that exists only on disk is a miss. With
  // diskFirst set, a loose file hides the archive entry of the same name.
  if (g_file.diskFirst) {
    if (!tryLoose()) tryArchive();
  } else if (g_file.archive) {
    tryArchive();
  } else {
    tryLoose();
  }
  return hit;
}

void report_Miss(const char* path, const char* caption, const Hit& hit) {
  // The two switches are independent: with the archive's reportErrors and errorBoxes both on, one
  // miss shows two boxes.
  if (hit.triedArchive && g_file.archive && g_file.archive->reportErrors) {
    char text[600];
    std::snprintf(text, sizeof text, "Error reading %s in PFF file %s.", path ? path : "",
                  g_file.archive->path);
    plat_MessageBox("pffmgr", text, MB_OK);
  }
  if (g_file.errorBoxes) box_CannotOpen(path, caption);
}

// Size and reader for both kinds of hit.
int64_t hit_Size(const Hit& h) {
  // A loose hit must come from locate with openLoose true, since the stream is used here without a
  // test.
  if (h.entry) return h.entry->size;
  return loose_Size(h.loose);
}

// Reads the whole file of a hit into out (size bytes); true when all arrived.
bool hit_ReadAll(const Hit& h, void* out, uint64_t size) {
  // Success means the full count arrived. An empty loose file passes, because 0 bytes read equals
  // size 0.
  if (h.entry) return pff_ReadEntry(h.archive, h.entry, 0, out, size) == size;
  if (fseeko(h.loose, 0, SEEK_SET) != 0) return false;
  return std::fread(out, 1, size, h.loose) == size;
}

}  // namespace

// ---------------------------------------------------------------- switches

void file_Reset() {
  // Archives and the loose file are closed while the state still refers to them; zeroing it first
  // would lose the open stream. Zeroing also turns off disk-first and the error boxes.
  pff_ClosePair();
  loose_CloseCurrent();
  g_file = FileState{};
}

int file_SetDiskFirst(int flag) {
  int old = g_file.diskFirst;
  g_file.diskFirst = flag;
  return old;
}

int file_SetErrorBoxes(int flag) {
  int old = g_file.errorBoxes;
  g_file.errorBoxes = flag;
  return old;
}

// Changes only where later lookups search. An entry that is already open goes on reading from
// entryArchive.
PffArchive* file_SetCurrentArchive(PffArchive* archive) {
  PffArchive* old = g_file.archive;
  g_file.archive = archive;
  return old;
}

PffArchive* file_CurrentArchive() { return g_file.archive; }

// Must run before the archive's memory is given back, or later lookups and reads would follow a
// dead pointer. If its entry was current, file_Read falls back to the loose file, if one is still
// open.
void file_ForgetArchive(PffArchive* archive) {
  if (!archive) return;
  if (g_file.archive == archive) g_file.archive = nullptr;
  if (g_file.entryArchive == archive) {
    g_file.entryArchive = nullptr;
    g_file.entryOpen = 0;
  }
}

uint64_t file_LoadedSize() { return g_file.loadedSize; }

// ---------------------------------------------------------------- search order

int file_OpenEx(const char* path) {
  Hit hit = locate(path, true);
  if (hit.entry) {
    if (hit.loose) std::fclose(hit.loose);
    PffArchive* a = hit.archive;
    // The open entry and its read position live in the archive record, so each archive has one
    // open entry at a time and opening another starts again at 0.
    a->current = const_cast<PffEntry*>(hit.entry);
    a->position = 0;
    g_file.entryOpen = 1;
    g_file.entryArchive = a;
    return 1;
  }
  // The new stream is already open when the old one is closed, so a failed open leaves the current
  // loose file as it was.
  if (hit.loose) {
    loose_CloseCurrent();
    g_file.loose = hit.loose;
    g_file.looseHandle = handle_Next();
    g_file.entryOpen = 0;
    g_file.entryArchive = nullptr;
    g_file.failed = 0;
    return g_file.looseHandle;
  }
  report_Miss(path, "file_OpenEx", hit);
  return -1;
}

// Returns 0 alike for the end of the data, a bad argument and no open file; callers compare the
// result with the count they asked for.
int64_t file_Read(void* buffer, int64_t count) {
  if (!buffer || count <= 0) return 0;
  if (g_file.entryOpen) {
    PffArchive* a = g_file.entryArchive;
    if (!a || !a->current) return 0;
    size_t n = pff_ReadEntry(a, a->current, a->position, buffer, static_cast<size_t>(count));
    a->position += n;
    return static_cast<int64_t>(n);
  }
  if (!g_file.loose) return 0;
  return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), g_file.loose));
}

int64_t file_Seek(int64_t offset, int origin) {
  if (g_file.entryOpen) {
    PffArchive* a = g_file.entryArchive;
    if (!a || !a->current) return -1;
    int64_t base = origin == 0 ? 0
                 : origin == 1 ? static_cast<int64_t>(a->position)
                 : origin == 2 ? static_cast<int64_t>(a->current->size)
                               : -1;
    // An unknown origin gives base -1 and is refused. The next test refuses results below 0 or
    // above INT64_MAX without computing the sum: at position 100, an offset of -101 from the
    // current position fails. A position past the entry's end is accepted.
    if (base < 0) return -1;
    if (offset < -base || offset > INT64_MAX - base) return -1;
    a->position = static_cast<uint64_t>(base + offset);
    return static_cast<int64_t>(a->position);
  }
  return file_SeekOnDisk(offset, origin);
}

void file_Close() {
  if (g_file.entryOpen) return;  // the archive stays open
  loose_CloseCurrent();
}

int file_Exists(const char* path) {
  return locate(path, false).found() ? 1 : 0;
}

// Works on a stream of its own, so the current file and its position stay untouched.
int64_t file_FileSizeEx(const char* path) {
  Hit hit = locate(path, true);
  if (!hit.found()) {
    report_Miss(path, "file_FileSizeEx", hit);
    return -1;
  }
  int64_t size = hit_Size(hit);
  if (hit.loose) std::fclose(hit.loose);
  return size;
}

// The caller owns the returned block and frees it with mem_FreeMem. A file that is found but
// cannot be measured, allocated or fully read gives NULL without a box from this function.
void* file_LoadFileEx(const char* path) {
  Hit hit = locate(path, true);
  if (!hit.found()) {
    report_Miss(path, "file_LoadFileEx", hit);
    return nullptr;
  }
  int64_t size = hit_Size(hit);
  void* block = nullptr;
  // Refuses a failed measurement (-1) and files of 4 GiB or more, which also keeps the 32-bit
  // loadedSize of the archive exact.
  if (size >= 0 && size <= 0xFFFFFFFFll) {
    block = mem_GetMemEx(static_cast<uint64_t>(size), 4, 0,
                         hit.entry ? "PFF LOADED FILE" : "LOADED FILE");
    if (block && !hit_ReadAll(hit, block, static_cast<uint64_t>(size))) {
      mem_FreeMem(block);
      block = nullptr;
    }
  }
  // The sizes change only after a complete load, so a failed one leaves the previous values
  // standing.
  if (block) {
    g_file.loadedSize = static_cast<uint64_t>(size);
    if (hit.entry) hit.archive->loadedSize = static_cast<uint32_t>(size);
  }
  if (hit.loose) std::fclose(hit.loose);
  return block;
}

// No buffer size is passed: the caller must provide room for the whole file, for example from
// file_FileSizeEx. With a NULL buffer nothing is read, but the size is still returned and
// recorded. After a short read the result is -1 and the buffer may be partly filled.
int64_t file_RawLoaderEx(const char* path, void* buffer) {
  Hit hit = locate(path, true);
  if (!hit.found()) {
    report_Miss(path, "file_RawLoaderEx", hit);
    return -1;
  }
  int64_t size = hit_Size(hit);
  if (size >= 0 && buffer) {
    if (!hit_ReadAll(hit, buffer, static_cast<uint64_t>(size))) size = -1;
  }
  if (size >= 0) {
    g_file.loadedSize = static_cast<uint64_t>(size);
    if (hit.entry) hit.archive->loadedSize = static_cast<uint32_t>(size);
  }
  if (hit.loose) std::fclose(hit.loose);
  return size;
}

// ---------------------------------------------------------------- loose files

int file_Create(const char* path) {
  // loose_Open can fail before any system call sets errno, as for an empty path; the preset gives
  // the report a sensible reason then.
  errno = ENOENT;
  FILE* f = loose_Open(path, "w+b");
  if (!f) {
    // Saved at once, because the error box may change errno before the save failure is reported.
    const int why = errno;
    g_file.failed = 1;
    file_ReportOpenError(path, "file_Create");
    util_ReportSaveFailure(path ? path : "", std::strerror(why));
    return -1;
  }
  loose_CloseCurrent();
  g_file.loose = f;
  // Must follow loose_CloseCurrent, which clears writing and may still report a failure under the
  // previous file's name.
  std::snprintf(g_file.writing, sizeof g_file.writing, "%s", path);
  g_file.looseHandle = handle_Next();
  g_file.entryOpen = 0;
  g_file.failed = 0;
  return g_file.looseHandle;
}

int file_ExistsOnDisk(const char* path) {
  FILE* f = loose_Open(path, "rb");
  g_file.failed = f ? 0 : 1;
  if (!f) return 0;
  std::fclose(f);
  return 1;
}

// No name is put in writing, so a later failed close of this file is not reported as a lost save.
int file_OpenOnDisk(const char* path) {
  FILE* f = loose_Open(path, "rb");
  if (!f) {
    g_file.failed = 1;
    return -1;
  }
  loose_CloseCurrent();
  g_file.loose = f;
  g_file.looseHandle = handle_Next();
  g_file.entryOpen = 0;
  g_file.failed = 0;
  return g_file.looseHandle;
}

int64_t file_ReadOnDisk(void* buffer, int64_t count) {
  if (!g_file.loose || !buffer || count <= 0) return count == 0 ? 0 : -1;
  return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), g_file.loose));
}

// All or nothing: a short write gives -1 even though some bytes may have gone out. Success may
// only mean the bytes are buffered; a later failure surfaces when the file is closed.
int64_t file_WriteOnDisk(const void* buffer, int64_t count) {
  if (!g_file.loose || !buffer || count < 0) return -1;
  size_t n = std::fwrite(buffer, 1, static_cast<size_t>(count), g_file.loose);
  if (n == static_cast<size_t>(count)) return static_cast<int64_t>(n);
  report_WriteFailure(errno);
  return -1;
}

int64_t file_SeekOnDisk(int64_t offset, int origin) {
  if (!g_file.loose) return -1;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0 || fseeko(g_file.loose, offset, whence) != 0) return -1;
  return ftello(g_file.loose);
}

void file_CloseOnDisk() { loose_CloseCurrent(); }

void file_ReportOpenError(const char* path, const char* caption) {
  if (g_file.errorBoxes) box_CannotOpen(path, caption);
}

bool file_JoinPath(char* out, size_t outSize, const char* directory, const char* name) {
  if (!out || outSize == 0) return false;
  // An empty directory is the working directory, not the root.
  const bool here = !directory || !*directory;
  int n = here ? std::snprintf(out, outSize, "%s", name ? name : "")
               : std::snprintf(out, outSize, "%s\\%s", directory, name ? name : "");
  // snprintf returns the length it needed without the terminator, so n equal to outSize is already
  // too long: "a" and "b" give n = 3 and need 4 bytes.
  if (n < 0 || static_cast<size_t>(n) >= outSize) {
    out[0] = '\0';
    return false;
  }
  return true;
}
