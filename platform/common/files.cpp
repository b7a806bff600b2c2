// File names, atomic file writes and the system information.
#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program; plat_RunProcess hands it to the child as its
// environment.
extern char** environ;
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <algorithm>
#include <vector>

#include "platform/plat.h"

namespace {

// Folds only A to Z, independent of the locale; other bytes must match exactly. The last test
// rejects a name that is merely a prefix of the other.
bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return *a == *b;
}

// The name in dir that matches comp without regard to case: the exact name
// when it exists, else the first match in byte order (so the choice does not
// depend on the directory's order); empty when none.
std::string MatchInDir(const std::string& dir, const std::string& comp) {
  const std::string probe = (dir.empty() ? std::string(".") : dir) + "/" + comp;
  struct stat st;
  // lstat rather than stat, so a symbolic link counts as present even when its target is missing.
  if (lstat(probe.c_str(), &st) == 0) return comp;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::string();
  std::string best;
  while (dirent* e = readdir(d)) {
    // For "save.dat" with "Save.dat" and "SAVE.DAT" on disk, the second wins, since 'A' sorts
    // before 'a'.
    if (SameNoCase(e->d_name, comp.c_str()) && (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0))
      best = e->d_name;
  }
  closedir(d);
  return best;
}

}  // namespace

// Turns a game path into one that fits the disk's spelling. A missing file is no failure:
// "Data\Maps\new.map" with only "data/maps" on disk gives "data/maps/new.map", which can then be
// created. False means bad arguments or a name that is too long; in the latter case out is set to
// the empty string.
bool plat_ResolvePath(const char* gameName, char* out, size_t outSize) {
  if (!gameName || !out || outSize == 0) return false;
  const size_t inLen = std::strlen(gameName);
  if (inLen >= 4096) {
    out[0] = '\0';
    return false;
  }
  std::string name(gameName, inLen);
  for (char& c : name)
    if (c == '\\') c = '/';

  const bool absolute = !name.empty() && name[0] == '/';
  const bool trailingSlash = name.size() > 1 && name.back() == '/';
  std::string result = absolute ? "/" : "";
  std::string dir = absolute ? "/" : "";  // directory to search ("" = current)
  bool searching = true;                  // false once a component is missing
  size_t pos = 0;
  bool first = true;
  while (pos <= name.size()) {
    size_t slash = name.find('/', pos);
    if (slash == std::string::npos) slash = name.size();
    const std::string comp = name.substr(pos, slash - pos);
    pos = slash + 1;
    if (comp.empty()) {
      if (slash == name.size()) break;
      continue;  // "a//b" and leading '/'
    }
    std::string use = comp;
    // Once a component is missing, nothing below it can be looked up, so the rest is copied as
    // given.
    if (searching && comp != "." && comp != "..") {
      const std::string found = MatchInDir(dir, comp);
      if (found.empty())
        searching = false;
      else
        use = found;
    }
    if (!first && result != "/") result += '/';
    result += use;
    first = false;
    dir = result;
    if (slash == name.size()) break;
  }
  if (trailingSlash && !result.empty() && result.back() != '/') result += '/';
  // The extra byte is the terminator: a result of 10 characters needs an outSize of 11.
  if (result.size() + 1 > outSize) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, result.c_str(), result.size() + 1);
  return true;
}

// Opens like fopen but accepts regular files only. On failure it returns null with errno set; on
// success the stream owns the descriptor, and fclose closes it.
std::FILE* plat_OpenRegularFile(const char* path, const char* mode) {
  if (!path || !*path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  int flags = 0;
  bool truncate = false;
  switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT; truncate = true; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  std::string streamMode(1, mode[0]);
  for (const char* m = mode + 1; *m; ++m) {
    if (*m == '+') {
      // Replaces the access mode and keeps the other flags, so "w+" becomes O_RDWR | O_CREAT.
      flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
      streamMode += '+';
    } else if (*m == 'x') {
      flags |= O_EXCL | O_NOFOLLOW;
    } else if (*m == 'b') {
      streamMode += 'b';
    }
  }
  // Non-blocking for the open only: a FIFO without a writer (or reader)
  // would otherwise hold the program here.
  const int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Saved before close, which may change errno. If fstat failed, st is still zeroed and the
    // result is EINVAL.
    const int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = why;
    return nullptr;
  }
  const int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  // Truncation waits until the file is known to be regular, which is why O_TRUNC is not among the
  // open flags; fdopen does not truncate either.
  if (truncate && ftruncate(fd, 0) != 0) {
    const int why = errno;
    close(fd);
    errno = why;
    return nullptr;
  }
  std::FILE* f = fdopen(fd, streamMode.c_str());
  if (!f) {
    const int why = errno;
    close(fd);
    errno = why;
  }
  return f;
}

// Readers of path see the old content or the complete new one. The data goes to a temporary file
// in the same directory, since rename cannot cross file systems: "saves/a.dat" is written as
// "saves/.a.dat.tmpXXXXXX" first. The fsync must precede the rename, or a power loss could leave
// the new name with incomplete data.
int plat_WriteFileAtomic(const char* path, const void* data, size_t size, unsigned mode) {
  if (!path || !*path || (!data && size)) return -1;
  const std::string target(path);
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty()) return -1;
  std::string tmpl = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." + base +
                     ".tmpXXXXXX";
  std::vector<char> tmp(tmpl.begin(), tmpl.end());
  tmp.push_back('\0');
  const int fd = mkstemp(tmp.data());
  if (fd < 0) return -1;
  int why = 0;
  // mkstemp creates the file with mode 0600. fchmod sets the requested bits exactly, as the umask
  // does not apply to it.
  bool ok = fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0;
  if (!ok) why = errno;
  const auto* p = static_cast<const unsigned char*>(data);
  size_t left = size;
  while (ok && left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      why = errno;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (ok && fsync(fd) != 0) {
    ok = false;
    why = errno;
  }
  // The close comes first in the test so that it runs after an earlier error too; that earlier
  // error is the one kept in why.
  if (close(fd) != 0 && ok) {
    ok = false;
    why = errno;
  }
  if (ok && rename(tmp.data(), path) != 0) {
    ok = false;
    why = errno;
  }
  if (!ok) {
    unlink(tmp.data());
    errno = why ? why : EIO;
    return -1;
  }
  // Make the rename itself durable.
  const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return 0;
}

void plat_GetSysInfo(PlatSysInfo* info) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  struct sysinfo si;
  if (sysinfo(&si) == 0) {
    // The counts are in units of mem_unit bytes and are widened before the multiplication: 1000000
    // units of 4096 give 4096000000 bytes, which would overflow a 32-bit product.
    const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    info->physTotal = static_cast<uint64_t>(si.totalram) * unit;
    info->physAvail = (static_cast<uint64_t>(si.freeram) + static_cast<uint64_t>(si.bufferram)) * unit;
    info->swapTotal = static_cast<uint64_t>(si.totalswap) * unit;
    info->swapAvail = static_cast<uint64_t>(si.freeswap) * unit;
  }
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  info->cpuCount = cpus > 0 ? static_cast<int>(cpus) : 1;
  struct utsname u;
  if (uname(&u) == 0) {
    // Leaving one byte free makes room for the terminator when a long name is cut.
    const size_t a = strnlen(u.sysname, sizeof info->osName - 1);
    std::memcpy(info->osName, u.sysname, a);
    info->osName[a] = '\0';
    const size_t b = strnlen(u.release, sizeof info->osRelease - 1);
    std::memcpy(info->osRelease, u.release, b);
    info->osRelease[b] = '\0';
  }
}

int plat_ListFiles(const char* directory, bool (*accept)(const char* name, void* user), void* user,
                   std::vector<std::string>* out) {
  // Cleared before the directory is opened, so a result of -1 leaves an empty list.
  out->clear();
  DIR* d = opendir(directory && directory[0] ? directory : ".");
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
    // accept sees names before the type check, so it may be asked about directories as well.
    if (accept && !accept(e->d_name, user)) continue;
    std::string path = std::string(directory && directory[0] ? directory : ".") + "/" + e->d_name;
    struct stat st {};
    // stat follows links, so a link to a regular file is listed and a dangling one is skipped.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out->push_back(e->d_name);
  }
  closedir(d);
  std::sort(out->begin(), out->end());
  return int(out->size());
}

int plat_RunProcess(const char* const* argv, int wait, int* exitCode, int (*poll)()) {
  if (!argv || !argv[0] || argv[0][0] != '/') return -1;  // an absolute program only, no shell
  // Its standard output goes to a private temporary file of our own.
  char out[] = "/tmp/br2procXXXXXX";
  const int fd = mkstemp(out);
  if (fd < 0) return -1;
  // The name goes at once, but the file lives on until the last descriptor to it is closed, so
  // nothing is left to clean up.
  unlink(out);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fd, 1);
  pid_t pid = 0;
  // posix_spawn returns the error number itself instead of -1, hence the test against 0.
  const int r = posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fd);
  if (r != 0) return -1;
  if (!wait) return 0;
  for (;;) {
    int status = 0;
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      // A child ended by a signal has no exit code and is reported as -1.
      if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return 0;
    }
    if (w < 0) return -1;
    // Leaves exitCode untouched and the child running; the return value is the same 0 as for a
    // finished child.
    if (poll && poll()) return 0;  // asked to quit meanwhile
    plat_Sleep(10);
  }
}
