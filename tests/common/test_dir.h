// A private temporary folder for one test, and whole-file read/write helpers.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Makes /tmp/<prefix>XXXXXX on construction and removes it, with all it
// holds, on destruction. With Enter it also becomes the working directory,
// and the old one comes back before the folder goes.
class TestDir {
 public:
  enum Mode { Stay, Enter };

  explicit TestDir(const std::string& prefix, Mode mode = Stay) {
    std::string tmpl = "/tmp/" + prefix + "XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) return;
    path_ = tmpl;
    if (mode == Enter) enter();
  }
  ~TestDir() { remove(); }
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;

  // False when the folder could not be made.
  bool ok() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  void enter() {
    if (!ok() || entered_) return;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    entered_ = true;
  }
  // Goes back to the old working directory and removes the folder; safe to call twice.
  void remove() {
    std::error_code ec;
    if (entered_) std::filesystem::current_path(old_, ec);
    entered_ = false;
    if (ok()) std::filesystem::remove_all(path_, ec);
    path_.clear();
  }

 private:
  std::filesystem::path path_, old_;
  bool entered_ = false;
};

// The whole file as text; empty when it cannot be read.
inline std::string test_ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The whole file as bytes; empty when it cannot be read.
inline std::vector<uint8_t> test_ReadBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Replaces the file with the given contents; true when all of it was written.
inline bool test_WriteFile(const std::filesystem::path& p, std::string_view data) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(data.data(), std::streamsize(data.size()));
  return bool(f);
}
inline bool test_WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& data) {
  return test_WriteFile(p, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

// The committed seed file of a fuzz target must hold what the kit writes now.
// With BR2_WRITE_SEEDS set, the seed is rewritten from the kit first.
inline std::vector<uint8_t> test_SeedFile(const std::string& target, const std::string& name,
                                          const std::vector<uint8_t>& image) {
  const std::filesystem::path dir = std::filesystem::path(BR2_SOURCE_DIR) / "fuzz" / "corpus" / target;
  if (std::getenv("BR2_WRITE_SEEDS") != nullptr) {
    std::filesystem::create_directories(dir);
    test_WriteFile(dir / name, image);
  }
  return test_ReadBytes(dir / name);
}
