#include "platform/text/quote.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

struct QuoteCase {
  std::string_view in;
  std::string_view want;
};

TEST(Quote, EscapesLikeGoStrconvQuote) {
  const QuoteCase cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\x00\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      {"caf\xc3\xa9 \xe2\x99\xab", "\"caf\xc3\xa9 \xe2\x99\xab\""},  // printable non-ASCII kept
      {"\xff", R"("\xff")"},                                         // invalid byte
      {"\xe2\x99", R"("\xe2\x99")"},                                 // truncated sequence
      {"\xc0\xaf", R"("\xc0\xaf")"},                                 // overlong form
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},                          // a real U+FFFD is printable
      {"\xc2\xad", R"("\u00ad")"},      // soft hyphen, a format character
      {"\xc2\x85", R"("\u0085")"},      // C1 control
      {"\xe2\x80\xa8", R"("\u2028")"},  // line separator
      {"\xc2\xa0", R"("\u00a0")"},      // no-break space is not printable in Go
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},
      // Plain runs between the characters that need a look of their own.
      {"run \"in\" caf\xc3\xa9\xff\tend\\", "\"run \\\"in\\\" caf\xc3\xa9\\xff\\tend\\\\\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote(c.in), c.want) << "input bytes: " << c.in;
  }
}

TEST(Quote, AppendKeepsWhatIsThere) {
  std::string out = "name=";
  appendQuoted(out, "a b");
  EXPECT_EQ(out, R"(name="a b")");
}

}  // namespace
}  // namespace platform::text
