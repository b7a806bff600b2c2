// Shared by the tests that run the real program from outside: headless, in a
// temporary folder of the kit's sample data, on an input script kept in
// tests/shell/scripts/, checked through the frames it captured and the files
// it left behind.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace progrun {

namespace fs = std::filesystem;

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

// Two colours alike to within 6 in each channel.
inline bool near(uint32_t a, uint32_t b) {
  for (int k = 0; k < 24; k += 8)
    if (std::abs(int(a >> k & 0xFF) - int(b >> k & 0xFF)) > 6) return false;
  return true;
}

// A binary PPM as the headless back end writes it; an empty frame when it
// is not one.
inline Frame readPpm(const fs::path& p) {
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

// The frames captured into a folder, in presenting order ("frameNNNNNN.ppm").
inline std::vector<fs::path> capturedFrames(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The presenting index in a captured frame's name.
inline int frameNumber(const fs::path& p) { return std::atoi(p.stem().string().c_str() + 5); }

inline std::string scriptPath(const std::string& name) { return BR2_SOURCE_DIR "/tests/shell/scripts/" + name; }

// Runs the program headless in a folder: environment words before it (e.g.
// "BR2_HASH_LOG=hash.txt"), arguments after it, standard error into a file
// of that folder. The status as std::system gives it.
inline int runProgram(const fs::path& dir, const std::string& env, const std::string& args,
                      const std::string& errFile = "stderr.txt") {
  const std::string cmd =
      "cd '" + dir.string() + "' && BR2_PLATFORM=headless " + env + " " BR2_BINARY_DIR "/br2 " + args + " 2>" + errFile;
  return std::system(cmd.c_str());
}

// Writes the kit's sample data set into a folder; true when br2kit did.
inline bool writeSample(const fs::path& dir) {
  const std::string kit = BR2_BINARY_DIR "/br2kit sample '" + dir.string() + "' >/dev/null";
  return std::system(kit.c_str()) == 0;
}

}  // namespace progrun
