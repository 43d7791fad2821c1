#include "platform/text/errno_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

namespace platform::text {
namespace {

TEST(ErrnoText, WordsTheSystemsTextToFollowAColon) {
  const struct {
    int err;
    std::string_view text;
    std::string_view pathReason;
  } cases[] = {
      {ENOENT, "no such file or directory", "no such file or directory"},
      {EREMOTEIO, "remote I/O error", "remote I/O error"},
      {ECONNREFUSED, "connection refused", "connection refused"},
      {9999, "unknown error 9999", "unknown error 9999"},
      // The one text where the wordings part: the file errors keep the leading acronym.
      {EDOTDOT, "rFS specific error", "RFS specific error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(errnoText(c.err), c.text);
    EXPECT_EQ(pathError("read", "/x", c.err).message(), "read /x: " + std::string(c.pathReason));
  }
}

TEST(ErrnoText, LowerInitialChangesOnlyALeadingCapital) {
  EXPECT_EQ(lowerInitial("Name or service not known"), "name or service not known");
  EXPECT_EQ(lowerInitial("ai_family not supported"), "ai_family not supported");
  EXPECT_EQ(lowerInitial(""), "");
}

TEST(ErrnoText, PathErrorCarriesTheCondition) {
  const Error err = pathError("open", "/etc/ostrel.conf", ENOENT);
  EXPECT_EQ(err.message(), "open /etc/ostrel.conf: no such file or directory");
  const std::error_code* code = err.as<std::error_code>();
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(*code, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace platform::text
