/*
 * Turns a list of lines into the bytes of a definition file: the lines are joined into one text,
 * the text becomes an image with an optional scrambled form, and the image goes to the byte
 * writer, whose result is returned.
 */
#include "tools/kit/deffile.h"

#include <cstring>

#include "core/util.h"
#include "tools/kit/kitio.h"

std::string kit_DefFileText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

std::vector<uint8_t> kit_DefFileBuild(const std::string& text, bool keyed, uint32_t key) {
  size_t bodyAt = keyed ? UTIL_DEF_HEAD_SIZE : 0;
  std::vector<uint8_t> out(bodyAt + text.size());
  for (size_t i = 0; i < bodyAt; ++i) out[i] = UTIL_DEF_HEAD[i];
  // With empty text and no head, out.data() may be null, which memcpy must not receive.
  if (!text.empty()) std::memcpy(out.data() + bodyAt, text.data(), text.size());
  if (keyed) util_Scramble(out.data() + bodyAt, out.size() - bodyAt, key);
  return out;
}

bool kit_DefFileWrite(const std::string& path, const std::vector<std::string>& lines, bool keyed,
                      uint32_t key, std::string* error) {
  std::vector<uint8_t> image = kit_DefFileBuild(kit_DefFileText(lines), keyed, key);
  return kit_WriteBytes(path, image, error);
}
