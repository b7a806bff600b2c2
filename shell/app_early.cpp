#include <cstdio>
#include <cstring>

#include "core/util.h"
#include "platform/plat.h"
#include "shell/app.h"

void app_ReadEarlyError(const char* fileName, int n, char* buf, int size) {
  if (!buf || size <= 0) return;
  buf[0] = 0;
  char path[1024];
  if (!plat_ResolvePath(fileName, path, sizeof path)) std::snprintf(path, sizeof path, "%s", fileName);
  FILE* f = plat_OpenRegularFile(path, "r");
  if (!f) {
    std::snprintf(buf, size_t(size), "%s", "Error: Unable to open EARLYERR.TXT");
    return;
  }
  char line[1024];
  for (int i = 0; std::fgets(line, sizeof line, f); ++i) {
    if (i == n) {
      std::snprintf(buf, size_t(size), "%s", line);
      break;
    }
  }
  std::fclose(f);
}

void app_EarlyErrorBox(int n) {
  char text[1024];
  app_ReadEarlyError("earlyerr.txt", n, text, sizeof text);
  plat_MessageBox("", text, MB_OK);
  // The log keeps what the box said (without its line end).
  size_t len = std::strlen(text);
  while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r')) text[--len] = 0;
  util_ErrorLog(text);
}
