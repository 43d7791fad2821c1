// A directory of the tests' own, removed with everything in it when the object goes, and the
// writing of small input files into it. Single-threaded.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace ostrel::audio::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-audio-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Empty when the directory could not be made.
  const std::string& path() const { return path_; }

  // The path of `name` in the directory, now holding `bytes`.
  std::string file(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::string at = path_ + "/" + name;
    std::ofstream(at, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return at;
  }

  // The path of a new named pipe `name` in the directory, or empty when it could not be made.
  std::string fifo(const std::string& name) const {
    const std::string at = path_ + "/" + name;
    return ::mkfifo(at.c_str(), 0600) == 0 ? at : std::string();
  }

 private:
  std::string path_;
};

}  // namespace ostrel::audio::testing
