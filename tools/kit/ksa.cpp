/*
 * Lays out skeleton animation data as one zero-filled byte image and animation tables as text
 * lines. The image is sized in advance and then filled by offset, so the record sizes must agree
 * between the sum and the two cursors.
 */
#include "tools/kit/ksa.h"


#include "core/bytes.h"
#include "tools/kit/deffile.h"
#include "tools/kit/kitio.h"

std::vector<uint8_t> kit_KsaBuild(const std::vector<KitKsaSequence>& sequences) {
  size_t frames = 0;
  for (const KitKsaSequence& s : sequences) frames += s.frames.size();
  // Two sequences with three frames in total take 2 * 28 + 3 * 88 = 320 bytes, a file of 420.
  const size_t size = sequences.size() * 28 + frames * 88;
  std::vector<uint8_t> out(100 + size, 0);
  out[0] = 'K';
  out[1] = 'S';
  out[2] = 'A';
  wr_u32le(&out[4], 1);
  wr_u32le(&out[44], static_cast<uint32_t>(size));
  wr_u32le(&out[52], static_cast<uint32_t>(sequences.size()));
  // Two cursors: frames start after the last sequence record and run on across sequences.
  size_t seq = 100, frame = 100 + sequences.size() * 28;
  for (const KitKsaSequence& s : sequences) {
    wr_s32le(&out[seq], static_cast<int32_t>(s.frames.size()));
    wr_s32le(&out[seq + 8], s.next);
    wr_s32le(&out[seq + 12], s.startFrame);
    seq += 28;
    for (const KitKsaFrame& f : s.frames) {
      // The fill goes first, since the pose bytes and then the height overwrite parts of it; bytes
      // 70 and 71 keep the fill.
      for (size_t i = 0; i < 72; ++i) out[frame + i] = f.poseFill;
      for (size_t i = 0; i < f.pose.size() && i < 68; ++i) out[frame + i] = f.pose[i];
      wr_s16le(&out[frame + 68], f.height);
      wr_s16le(&out[frame + 72], f.rootX);
      wr_s16le(&out[frame + 74], f.rootY);
      wr_s16le(&out[frame + 76], f.rootZ);
      out[frame + 78] = static_cast<uint8_t>(f.event);
      wr_s32le(&out[frame + 84], f.value);
      frame += 88;
    }
  }
  return out;
}

bool kit_KsaWrite(const std::string& path, const std::vector<KitKsaSequence>& sequences,
                  std::string* error) {
  const std::vector<uint8_t> image = kit_KsaBuild(sequences);
  return kit_WriteBytes(path, image, error);
}

std::vector<std::string> kit_AnmLines(const std::vector<KitAnmLine>& lines) {
  std::vector<std::string> out;
  for (const KitAnmLine& l : lines) {
    std::string s = l.slotName + " " + std::to_string(l.sequence);
    // The fields are positional, so an override without a speed gets "1.0" to hold the place.
    if (!l.speed.empty() || l.override) s += " " + (l.speed.empty() ? std::string("1.0") : l.speed);
    if (l.override) s += " override";
    out.push_back(s);
  }
  return out;
}

bool kit_AnmWrite(const std::string& path, const std::vector<KitAnmLine>& lines, bool keyed,
                  uint32_t key, std::string* error) {
  return kit_DefFileWrite(path, kit_AnmLines(lines), keyed, key, error);
}
