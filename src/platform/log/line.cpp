#include "platform/log/line.h"

#include "platform/text/quote.h"
#include "platform/unicode/unicode.h"

namespace platform::log {
namespace {

constexpr std::size_t kMessageWidth = 44;

bool isBare(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '/' || c == '@' || c == '^' || c == '+';
}

// Room for the whole line at once, so that building it allocates once: the time, the level and
// the separators in `fixed`, then the message and each field, with room for their quotes.
std::size_t lineRoom(std::size_t fixed, std::string_view msg, std::span<const Field> fields) {
  std::size_t room = fixed + msg.size() + 2;
  for (const Field& f : fields) room += f.key.size() + f.value.size() + 4;
  return room;
}

int colourOf(Level level) {
  switch (level) {
    case Level::panic:
    case Level::fatal:
    case Level::error:
      return 31;
    case Level::warning:
      return 33;
    case Level::info:
      return 36;
    case Level::debug:
    case Level::trace:
      return 37;
  }
  return 37;
}

// Characters as a reader counts them: one per UTF-8 sequence, one per invalid byte.
std::size_t characterCount(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < s.size(); at += unicode::decodeUtf8(s, at).length) ++count;
  return count;
}

void appendColoured(std::string& out, std::string_view colour, std::string_view text) {
  out += "\x1b[";
  out += colour;
  out += 'm';
  out += text;
  out += "\x1b[0m";
}

}  // namespace

void appendValue(std::string& out, std::string_view value) {
  for (const char c : value) {
    if (!isBare(c)) {
      text::appendQuoted(out, value);
      return;
    }
  }
  out += value;
}

std::string plainLine(const text::Time& time, Level level, std::string_view msg,
                      std::span<const Field> fields) {
  std::string out;
  out.reserve(lineRoom(64, msg, fields));
  out += "time=";
  appendValue(out, time.rfc3339());
  out += " level=";
  out += levelName(level);
  if (!msg.empty()) {
    out += " msg=";
    appendValue(out, msg);
  }
  for (const Field& f : fields) {
    out += ' ';
    out += f.key;
    out += '=';
    appendValue(out, f.value);
  }
  out += '\n';
  return out;
}

std::string terminalLine(std::int64_t secondsSinceStart, Level level, std::string_view msg,
                         std::span<const Field> fields) {
  const std::string colour = std::to_string(colourOf(level));
  std::string word(levelName(level).substr(0, 4));
  for (char& c : word) c = static_cast<char>(c - 'a' + 'A');

  std::string out;
  out.reserve(lineRoom(64 + kMessageWidth, msg, fields) + fields.size() * 12);
  appendColoured(out, colour, word);
  out += '[';
  const std::string seconds = std::to_string(secondsSinceStart);
  if (seconds.size() < 4) out.append(4 - seconds.size(), '0');
  out += seconds;
  out += "] ";
  out += msg;
  if (const std::size_t width = characterCount(msg); width < kMessageWidth) {
    out.append(kMessageWidth - width, ' ');
  }
  for (const Field& f : fields) {
    out += ' ';
    appendColoured(out, colour, f.key);
    out += '=';
    appendValue(out, f.value);
  }
  out += '\n';
  return out;
}

}  // namespace platform::log
