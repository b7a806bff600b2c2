/*
 * Lays out an archive in memory and then writes it to disk in one go. Names are checked,
 * upper-cased and sorted first, then each entry gets its offset, and the buffer is filled once the
 * total size is known. Data and table records share the sorted order. A failed check returns
 * before the output buffer is touched, so no file is written from a partial image.
 */
#include "tools/kit/pff.h"

#include <algorithm>
#include <cctype>

#include "core/bytes.h"
#include "tools/kit/kitio.h"
#include "core/file.h"

namespace {
std::string upper(std::string s) {
  // The cast to unsigned char comes first because toupper is undefined for negative values, which
  // plain char can hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}
}  // namespace

std::string kit_PffEntryName(const std::string& hostPath) {
  // A path ending in a separator gives an empty name, which kit_PffBuild refuses.
  size_t cut = hostPath.find_last_of("/\\");
  return upper(cut == std::string::npos ? hostPath : hostPath.substr(cut + 1));
}

bool kit_PffBuild(const std::vector<KitPffEntry>& entries, std::vector<uint8_t>* out,
                  std::string* error) {
  struct Item { std::string name; const KitPffEntry* src; uint64_t offset; };
  std::vector<Item> items;
  for (const KitPffEntry& e : entries) {
    std::string name = upper(e.name);
    if (name.empty() || name.size() >= PFF_NAME_SIZE)
      return fail(error, "entry name must have 1 to 15 characters: \"" + e.name + "\"");
    // The explicit length 3 puts the zero byte into the search set; without it the string would
    // end before that byte.
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
      return fail(error, "entry name must be a plain file name: \"" + e.name + "\"");
    items.push_back({name, &e, 0});
  }
  // Sorting the upper-cased names puts equal ones side by side, so comparing neighbours finds
  // every duplicate: "a.txt" and "A.TXT" collide.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
  for (size_t i = 1; i < items.size(); ++i)
    if (items[i].name == items[i - 1].name) return fail(error, "duplicate entry " + items[i].name);

  // With the 20-byte header, entries of 5 and 7 bytes land at 20 and 25, and the table starts at
  // 32. The sums are 64-bit so that the size check below sees a total the 32-bit fields could not
  // hold.
  uint64_t pos = PFF_HEADER_MIN;
  for (Item& it : items) {
    it.offset = pos;
    pos += it.src->data.size();
  }
  uint64_t table = pos;
  uint64_t total = table + static_cast<uint64_t>(items.size()) * PFF_ENTRY_SIZE;
  if (total > 0xFFFFFFFFu) return fail(error, "archive would pass 4 GB");

  out->assign(static_cast<size_t>(total), 0);
  uint8_t* p = out->data();
  wr_u32le(p + 0, PFF_HEADER_MIN);
  wr_u32le(p + 4, 3);                 // layout version we write
  wr_u32le(p + 8, static_cast<uint32_t>(items.size()));
  wr_u32le(p + 12, PFF_ENTRY_SIZE);
  wr_u32le(p + 16, static_cast<uint32_t>(table));
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    const std::vector<uint8_t>& data = it.src->data;
    uint8_t* d = p + it.offset;
    std::copy(data.begin(), data.end(), d);
    // Scrambling works on the copy in the output, so the caller's data keeps its plain bytes.
    if (it.src->scrambled) pff_Scramble(d, data.size(), 0);
    uint8_t* r = p + table + i * PFF_ENTRY_SIZE;
    r[2] = it.src->scrambled ? 1 : 0;
    wr_u32le(r + 4, static_cast<uint32_t>(it.offset));
    wr_u32le(r + 8, static_cast<uint32_t>(data.size()));
    std::copy(it.name.begin(), it.name.end(), r + 16);
  }
  return true;
}

bool kit_PffWrite(const std::string& path, const std::vector<KitPffEntry>& entries,
                  std::string* error) {
  std::vector<uint8_t> bytes;
  if (!kit_PffBuild(entries, &bytes, error)) return false;
  return kit_WriteBytes(path, bytes, error);
}
