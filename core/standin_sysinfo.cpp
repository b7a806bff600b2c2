// Stand-in for the platform's plat_GetSysInfo until the platform module with
// its own implementation lands; it is a weak definition, so the real one
// replaces it as soon as it is linked.
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>

#include "platform/plat.h"

__attribute__((weak)) void plat_GetSysInfo(PlatSysInfo* info) {
  std::memset(info, 0, sizeof *info);
  struct sysinfo si {};
  if (sysinfo(&si) == 0) {
    uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    info->physTotal = static_cast<uint64_t>(si.totalram) * unit;
    info->physAvail = static_cast<uint64_t>(si.freeram) * unit;
    info->swapTotal = static_cast<uint64_t>(si.totalswap) * unit;
    info->swapAvail = static_cast<uint64_t>(si.freeswap) * unit;
  }
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  info->cpuCount = n > 0 ? static_cast<int>(n) : 1;
  struct utsname u {};
  if (uname(&u) == 0) {
    size_t n = strnlen(u.sysname, sizeof info->osName - 1);
    std::memcpy(info->osName, u.sysname, n);
    n = strnlen(u.release, sizeof info->osRelease - 1);
    std::memcpy(info->osRelease, u.release, n);
  }
}
