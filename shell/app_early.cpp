#include <cstdio>
#include <cstring>

#include "platform/plat.h"
#include "shell/app.h"

void app_ReadEarlyError(const char* fileName, int n, char* buf, int size) {
  if (!buf || size <= 0) return;
  buf[0] = 0;
  char path[1024];
  if (!plat_ResolvePath(fileName, path, sizeof path)) std::snprintf(path, sizeof path, "%s", fileName);
  FILE* f = std::fopen(path, "r");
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
}
