// Frames the headless back end captured (BR2_CAPTURE_DIR), read back for
// the whole-program tests.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct Frame {
  int number = 0;
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  bool ok() const { return w > 0 && h > 0 && rgb.size() == size_t(w) * size_t(h) * 3; }
  uint32_t at(int x, int y) const {
    const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
  }
};

inline int red(uint32_t c) { return int(c >> 16 & 0xFF); }
inline int green(uint32_t c) { return int(c >> 8 & 0xFF); }
inline int blue(uint32_t c) { return int(c & 0xFF); }

// A binary PPM as the headless back end writes it.
inline Frame readPpm(const std::filesystem::path& p) {
  Frame f;
  std::ifstream in(p, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> f.w >> f.h >> max;
  in.get();
  if (magic != "P6" || max != 255 || f.w <= 0 || f.h <= 0 || f.w > 4096 || f.h > 4096) return Frame{};
  f.rgb.resize(size_t(f.w) * size_t(f.h) * 3);
  in.read(reinterpret_cast<char*>(f.rgb.data()), std::streamsize(f.rgb.size()));
  if (!in) return Frame{};
  return f;
}

// The captured files of a folder in frame order.
inline std::vector<std::filesystem::path> capturedFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The frame number of a "frameNNNNNN.ppm".
inline int frameNumber(const std::filesystem::path& p) { return std::atoi(p.stem().string().c_str() + 5); }

inline bool near(uint32_t a, uint32_t b) {
  for (int k = 0; k < 24; k += 8)
    if (std::abs(int(a >> k & 0xFF) - int(b >> k & 0xFF)) > 6) return false;
  return true;
}
