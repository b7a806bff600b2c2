/*
 * Packs groups of name and text pairs into one binary image: a 16-byte header, a 16-byte record
 * per item, the texts, then a group directory. Names and texts are checked for zero bytes first,
 * because strings are stored zero-terminated. The image then grows front to back, and offsets are
 * patched into space reserved earlier once their target's position is known. The file writer
 * builds the whole image in memory beforehand, so a refused table never reaches the disk.
 */
#include "tools/kit/strtbl.h"


#include "core/bytes.h"
#include "tools/kit/kitio.h"

namespace {
bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}
bool has_zero(const std::string& s) { return s.find('\0') != std::string::npos; }
void put_u32(std::vector<uint8_t>& out, size_t at, uint32_t v) { wr_u32le(out.data() + at, v); }
void append(std::vector<uint8_t>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}
}  // namespace

bool kit_StrtblBuild(const std::vector<KitStrGroup>& groups, std::vector<uint8_t>* out,
                     std::string* error) {
  uint64_t n = 0;
  for (const KitStrGroup& g : groups) {
    if (has_zero(g.name)) return fail(error, "group name with a zero byte");
    for (const KitStrItem& it : g.items)
      if (has_zero(it.name) || has_zero(it.text))
        return fail(error, "item of group " + g.name + " with a zero byte");
    n += g.items.size();
  }
  std::vector<uint8_t>& b = *out;
  b.assign(16 + 16 * n, 0);
  put_u32(b, 0, 1);  // layout version we write
  put_u32(b, 12, static_cast<uint32_t>(n));

  // Texts, in item order.
  const size_t textArea = b.size();
  size_t index = 0;
  for (const KitStrGroup& g : groups)
    for (const KitStrItem& it : g.items) {
      put_u32(b, 16 + 16 * index++, static_cast<uint32_t>(b.size() - textArea));
      append(b, it.text);
    }
  while (b.size() % 4) b.push_back(0);

  // Directory: count, records, group names, then the item-name lists.
  const size_t dir = b.size();
  put_u32(b, 4, static_cast<uint32_t>(dir));
  b.resize(dir + 4 + 8 * groups.size(), 0);
  put_u32(b, dir, static_cast<uint32_t>(groups.size()));
  for (const KitStrGroup& g : groups) append(b, g.name);
  for (size_t i = 0; i < groups.size(); ++i) {
    // List offsets count from the first group record (dir + 4), not from the start of the image.
    // Two groups named A and BC take 16 bytes of records and 5 of names, so the first list is at
    // 21.
    put_u32(b, dir + 4 + 8 * i, static_cast<uint32_t>(b.size() - (dir + 4)));
    put_u32(b, dir + 4 + 8 * i + 4, static_cast<uint32_t>(groups[i].items.size()));
    for (const KitStrItem& it : groups[i].items) append(b, it.name);
  }
  // Checked last because the final size bounds every offset cast to 32 bits above: if it fits,
  // they all did.
  if (b.size() > 0xFFFFFFFFu) return fail(error, "string table would pass 4 GB");
  return true;
}

bool kit_StrtblWrite(const std::string& path, const std::vector<KitStrGroup>& groups,
                     std::string* error) {
  std::vector<uint8_t> bytes;
  if (!kit_StrtblBuild(groups, &bytes, error)) return false;
  return kit_WriteBytes(path, bytes, error);
}
