#include "platform/net/address.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::net {
namespace {

struct SplitCase {
  std::string addr;
  std::string host;  // empty with an error
  std::string port;
  std::string error;
};

TEST(SplitHostPort, FollowsTheAddressGrammar) {
  const SplitCase cases[] = {
      {"musicbox:6600", "musicbox", "6600", ""},
      {"[fe80::1]:6601", "fe80::1", "6601", ""},
      {"[fe80::1%eth0]:6601", "fe80::1%eth0", "6601", ""},
      {":6601", "", "6601", ""},
      {"musicbox:", "musicbox", "", ""},
      {"musicbox", "", "", "address musicbox: missing port in address"},
      {"::1", "", "", "address ::1: too many colons in address"},
      {"[::1]", "", "", "address [::1]: missing port in address"},
      {"[::1]x:1", "", "", "address [::1]x:1: missing port in address"},
      {"[::1]::1", "", "", "address [::1]::1: too many colons in address"},
      {"[::1:6600", "", "", "address [::1:6600: missing ']' in address"},
      {"a[b]:6600", "", "", "address a[b]:6600: unexpected '[' in address"},
      {"ab]:6600", "", "", "address ab]:6600: unexpected ']' in address"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.addr);
    const Result<HostPort> got = splitHostPort(c.addr);
    if (!c.error.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->host, c.host);
    EXPECT_EQ(got->port, c.port);
    EXPECT_EQ(joinHostPort(got->host, got->port), c.addr);
  }
}

TEST(ResolveTcp, NumericAddressesNeedNoResolver) {
  const Result<std::vector<Endpoint>> v4 = resolveTcp("127.0.0.1:6600");
  ASSERT_TRUE(v4) << v4.error().message();
  ASSERT_EQ(v4->size(), 1U);
  EXPECT_EQ(v4->front().text(), "127.0.0.1:6600");

  const Result<std::vector<Endpoint>> v6 = resolveTcp("[::1]:6601");
  ASSERT_TRUE(v6) << v6.error().message();
  EXPECT_EQ(v6->front().text(), "[::1]:6601");
}

TEST(ResolveTcp, LocalhostResolvesToLoopback) {
  const Result<std::vector<Endpoint>> got = resolveTcp("localhost:6600");
  ASSERT_TRUE(got) << got.error().message();
  for (const Endpoint& e : *got) {
    EXPECT_TRUE(e.text() == "127.0.0.1:6600" || e.text() == "[::1]:6600") << e.text();
  }
}

TEST(ResolveTcp, ReportsBadAddressesLikeGo) {
  const struct {
    std::string addr;
    std::string error;
    bool inForm;  // found by checkTcpAddress too, without a lookup
  } cases[] = {
      {"::1", "address ::1: too many colons in address", true},
      {"localhost:70000", "address localhost:70000: invalid port", true},
      {"localhost:123456789012345678901234",
       "address localhost:123456789012345678901234: invalid port", true},
      {"70000:6600", "lookup 70000: no such host", true},
      {"1.2.3.4.5:6600", "lookup 1.2.3.4.5: no such host", true},
      {"localhost:no-such-service-here", "lookup tcp/no-such-service-here: unknown port", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.addr);
    const Result<std::vector<Endpoint>> got = resolveTcp(c.addr);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.error);
    const Result<HostPort> checked = checkTcpAddress(c.addr);
    EXPECT_EQ(checked ? std::string() : checked.error().message(), c.inForm ? c.error : "");
  }
  // A name is not looked up.
  EXPECT_TRUE(checkTcpAddress("nosuchhost.invalid:6600"));
}

TEST(ResolveTcp, UnknownHostNamesTheHost) {
  // Offline the resolver may answer "no such host" or that it cannot ask a name server;
  // either way the message names the lookup.
  const Result<std::vector<Endpoint>> got = resolveTcp("nosuchhost.invalid:6600");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message().starts_with("lookup nosuchhost.invalid: "))
      << got.error().message();
}

}  // namespace
}  // namespace platform::net
