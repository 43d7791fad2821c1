// Test-only access to the conformance files of the Unicode Character Database, which a
// machine may or may not have installed (/usr/share/unicode, Debian's unicode-data).
// Thread-safe (no shared state).
#pragma once

#include "platform/unicode/unicode.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace platform::unicode::testdata {

inline constexpr std::string_view kDirectory = "/usr/share/unicode";

// The text of `relative` under kDirectory, decompressing a .bz2 file with bzip2(1); nullopt
// when the file (or bzip2) is missing.
inline std::optional<std::string> readFile(std::string_view relative) {
  const std::filesystem::path path = std::filesystem::path(kDirectory) / relative;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  if (path.extension() != ".bz2") {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  const std::string command = "bzip2 -dc '" + path.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  if (pclose(pipe) != 0 || text.empty()) return std::nullopt;
  return text;
}

// The UTF-8 text of space-separated hexadecimal code points, "0041 0301".
inline std::string utf8FromHex(std::string_view hex) {
  std::string out;
  std::istringstream in{std::string(hex)};
  std::string word;
  while (in >> word) appendUtf8(out, static_cast<char32_t>(std::stoul(word, nullptr, 16)));
  return out;
}

// Calls `line` with each line of `text` that is not empty or a comment, its comment cut.
template <typename Visit>
void forEachDataLine(const std::string& text, Visit line) {
  std::istringstream in(text);
  std::string raw;
  while (std::getline(in, raw)) {
    std::string_view data(raw);
    data = data.substr(0, data.find('#'));
    if (data.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    line(data);
  }
}

}  // namespace platform::unicode::testdata
