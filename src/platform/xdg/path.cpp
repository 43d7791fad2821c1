#include "platform/xdg/path.h"

namespace platform::xdg {

std::string clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  const std::size_t n = path.size();
  std::string out;
  out.reserve(n);
  std::size_t r = 0;
  // Output before this point is a run of ".." (or the root) that a later ".." cannot remove.
  std::size_t fixedPrefix = 0;
  if (rooted) {
    out += '/';
    r = 1;
    fixedPrefix = 1;
  }
  const auto elementEnds = [&](std::size_t at) { return at == n || path[at] == '/'; };
  while (r < n) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && elementEnds(r + 1)) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && elementEnds(r + 2)) {
      r += 2;
      if (out.size() > fixedPrefix) {
        std::size_t w = out.size() - 1;
        while (w > fixedPrefix && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out += '/';
        out += "..";
        fixedPrefix = out.size();
      }
    } else {
      if (out.size() != (rooted ? 1U : 0U)) out += '/';
      while (r < n && path[r] != '/') out += path[r++];
    }
  }
  if (out.empty()) return ".";
  return out;
}

std::string join(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (const std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  if (joined.empty()) return joined;
  return clean(joined);
}

}  // namespace platform::xdg
