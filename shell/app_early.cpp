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
  // A line is everything up to its newline, however long: only its first
  // 1023 characters are kept. The line end (LF or CR LF) is not part of it.
  char line[1024];
  size_t len = 0;
  int i = 0;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\n') {
      if (i == n) break;
      ++i;
      continue;
    }
    if (i == n && len < sizeof line - 1) line[len++] = char(c);
  }
  std::fclose(f);
  if (i != n) return;  // fewer lines: the buffer stays empty
  while (len > 0 && line[len - 1] == '\r') --len;
  line[len] = 0;
  std::snprintf(buf, size_t(size), "%s", line);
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
