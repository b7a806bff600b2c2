// Files and PFF archives.
//
// The game reads through one current file at a time, found in a fixed search
// order: loose files on disk and the current archive. Loose-file names are
// game names ('\' or '/' separators, any letter case) resolved through
// plat_ResolvePath. Two archives are open while the game runs: the main one
// ("br2.pff") and the terrain one ("terrains.pff").
//
// PFF archive layout (little-endian, 32-bit fields):
//   header  +0 header size (>= 20)   +4 (unused)  +8 entry count N
//           +12 (unused)             +16 offset of the entry table
//   entry   32 bytes: +2 flags (bit 0: stored scrambled), +4 data offset,
//           +8 data size, +16 name (16 bytes, zero-terminated)
// An archive is checked whole when it is opened: header, table and every
// entry must lie inside the file, every name must end inside its field.
// A bad archive is refused just like a missing one.
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------- scrambling

// Entries with flag bit 0 are stored XORed with a keystream made from this
// key and the byte's position in the entry. It keeps casual eyes off the data
// and nothing more: the key is here in plain sight and is no secret. The kit's
// archive writer uses the same routine.
constexpr uint32_t PFF_SCRAMBLE_KEY = 0x5B2E91C7u;

// XORs n bytes, which sit at byte position pos of their entry, with the
// keystream; applying it twice gives the original bytes back.
void pff_Scramble(uint8_t* data, size_t n, uint64_t pos);

// ---------------------------------------------------------------- archives

constexpr uint32_t PFF_HEADER_MIN = 20;
constexpr uint32_t PFF_ENTRY_SIZE = 32;
constexpr int PFF_NAME_SIZE = 16;
constexpr int PFF_PATH_SIZE = 256;

struct PffEntry {
  uint8_t flags;
  uint32_t offset;              // from the start of the archive file
  uint32_t size;
  char name[PFF_NAME_SIZE];     // upper-cased, zero-terminated
};

struct PffArchive {
  FILE* file;                   // NULL for an archive read from memory
  const uint8_t* memory;        // the bytes of an archive read from memory
  uint64_t fileSize;
  char path[PFF_PATH_SIZE];
  uint8_t header[PFF_HEADER_MIN];
  PffEntry* entries;            // sorted by name (strcmp order), from SysMem
  uint32_t count;
  PffEntry* current;            // the open entry, NULL after a miss
  uint64_t position;            // within the open entry
  int open;
  uint32_t loadedSize;          // size of the last whole entry loaded
  int notFound;                 // 1 after a failed lookup
  int reportErrors;             // 1: a missing entry shows the "pffmgr" box
};

// Opens and checks an archive file (path is a game name). NULL when it is
// missing, bad, or SysMem has no room. The record and its table live in SysMem.
PffArchive* pff_Open(const char* path);
// The same for an archive image in memory, which must outlive the archive.
PffArchive* pff_OpenMemory(const uint8_t* data, size_t size, const char* name);
// Closes the file and returns both blocks to SysMem.
void pff_Close(PffArchive* archive);
// Bisection over the sorted table, without regard to case. NULL (and the
// archive's not-found flag) for a miss; names of 32 characters or more never match.
const PffEntry* pff_FindEntry(const char* name, PffArchive* archive);
// Reads up to n bytes at position pos of an entry (clipped to the entry, and
// unscrambled when the entry is scrambled); returns the count read.
size_t pff_ReadEntry(PffArchive* archive, const PffEntry* entry, uint64_t pos, void* out,
                     size_t n);

// The archive pair. Opens main (in the working directory), then second, else
// second inside directory (start-up passes the install-data path joined with
// "BR2SETUP"). Clears both report-errors flags and makes the main archive
// current. 0, or 1 when either archive cannot be opened.
int pff_OpenPair(const char* mainName, const char* secondName, const char* directory);
// Closes both archives of the pair (the current archive becomes none).
void pff_ClosePair();
// Makes the main archive current and returns 1 when the name exists there;
// else the terrain archive when it has it (1); else the main archive again (0).
int pff_SelectForFile(const char* name);
void pff_SelectMain();
PffArchive* pff_MainArchive();
PffArchive* pff_SecondArchive();

// ---------------------------------------------------------------- the file module

// Clears the file state: closes the current loose file and the archive pair.
// (Call before mem_ResetAll in tests: archives live in SysMem.)
void file_Reset();
// Set a switch; return its old value.
int file_SetDiskFirst(int flag);
int file_SetErrorBoxes(int flag);
// The archive the search order uses (NULL for none); returns the old one.
PffArchive* file_SetCurrentArchive(PffArchive* archive);
PffArchive* file_CurrentArchive();
// Drops every reference the file state holds to an archive (pff_Close calls it).
void file_ForgetArchive(PffArchive* archive);

// Search-order operations. Not found: the failure result, and when error
// boxes are on the box "Cannot open file %s" captioned with the operation.
int file_OpenEx(const char* path);                 // loose handle, 1 for an entry, -1
int64_t file_Read(void* buffer, int64_t count);    // bytes read (never past an entry's end)
int64_t file_Seek(int64_t offset, int origin);     // new position, -1 when refused
void file_Close();
int file_Exists(const char* path);                 // 1 or 0, no box
int64_t file_FileSizeEx(const char* path);         // size or -1
void* file_LoadFileEx(const char* path);           // block from the current heap, or NULL
int64_t file_RawLoaderEx(const char* path, void* buffer);  // size or -1
// Size of the last whole file loaded by file_LoadFileEx or file_RawLoaderEx.
uint64_t file_LoadedSize();

// Loose-file operations on the single current handle.
int file_Create(const char* path);                 // handle, or -1 with the box
int file_ExistsOnDisk(const char* path);           // 1 or 0
int file_OpenOnDisk(const char* path);             // handle or -1
int64_t file_ReadOnDisk(void* buffer, int64_t count);
int64_t file_WriteOnDisk(const void* buffer, int64_t count);
int64_t file_SeekOnDisk(int64_t offset, int origin);
void file_CloseOnDisk();
void file_ReportOpenError(const char* path, const char* caption);

// Joins directory and name with '\' into out (an empty or NULL directory gives
// the name alone); false (out empty) when it does not fit.
bool file_JoinPath(char* out, size_t outSize, const char* directory, const char* name);
