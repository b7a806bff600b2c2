/*
 * Writes a byte vector to a file in one go, reporting a failed open separately from a failed
 * write.
 */
#include "tools/kit/kitio.h"

#include <cstdio>

bool kit_WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot create " + path;
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes buffered bytes, so its failure counts too; fclose stands first to run even
  // after a short write.
  ok = std::fclose(f) == 0 && ok;
  if (!ok && error) *error = "cannot write " + path;
  return ok;
}
