#include "platform/hcl/decode.h"

#include <chrono>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/hcl/record.h"

namespace platform::hcl {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct Limits {
  std::int32_t min = 0;
  std::int32_t max = 0;
};

struct Options {
  bool verbose = false;
};

struct Server {
  std::string host;
  std::int32_t port = 0;
  double ratio = 0;
  bool tls = false;
  Limits limits;
  Options opt;
};

const RecordSchema<Server>& serverSchema() {
  static const RecordSchema<Server> schema = [] {
    RecordSchema<Limits> limits;
    // Declared out of order on purpose: missing arguments are reported by name.
    limits.attribute("min", &Limits::min, Presence::required)
        .attribute("max", &Limits::max, Presence::required);
    RecordSchema<Options> opt;
    opt.attribute("verbose", &Options::verbose);
    RecordSchema<Server> server;
    server.attribute("host", &Server::host, Presence::required)
        .attribute("port", &Server::port)
        .attribute("ratio", &Server::ratio)
        .attribute("tls", &Server::tls)
        .block("limits", &Server::limits, limits)
        .block("opt", &Server::opt, opt);
    return server;
  }();
  return schema;
}

std::vector<std::string> texts(const Diagnostics& diags) {
  std::vector<std::string> out;
  for (const Diagnostic& d : diags) out.push_back(d.text());
  return out;
}

// Parses `source` as test.hcl and decodes it; the parse must succeed.
Diagnostics decodeSource(std::string_view source, Server& server) {
  ParseResult parsed = parseConfig(source, "test.hcl");
  EXPECT_FALSE(hasErrors(parsed.diagnostics)) << diagnosticsText(parsed.diagnostics);
  Diagnostics diags;
  serverSchema().decode(parsed.body, server, diags);
  return diags;
}

// `head` followed by valid blocks.
std::string withBlocks(std::string_view head) {
  return std::string(head) + "limits {\n  min = 1\n  max = 2\n}\nopt {\n}\n";
}

std::string missingArgument(std::string_view at, std::string_view name) {
  return "test.hcl:" + std::string(at) + ": Missing required argument; The argument \"" +
         std::string(name) + "\" is required, but no definition was found.";
}

TEST(RecordSchema, FillsEveryKindOfField) {
  Server s;
  Diagnostics diags = decodeSource(
      "host = \"mpd.local\"\n"
      "port = 6000 + 600\n"
      "ratio = \"0.5\"\n"
      "tls = \"1\"\n"
      "limits {\n  min = -1\n  max = 1e3\n}\n"
      "opt { verbose = true }\n",
      s);
  EXPECT_THAT(texts(diags), ElementsAre());
  EXPECT_EQ(s.host, "mpd.local");
  EXPECT_EQ(s.port, 6600);
  EXPECT_EQ(s.ratio, 0.5);
  EXPECT_TRUE(s.tls);
  EXPECT_EQ(s.limits.min, -1);
  EXPECT_EQ(s.limits.max, 1000);
  EXPECT_TRUE(s.opt.verbose);
}

TEST(RecordSchema, AbsentAndUnsuitableValuesLeaveFieldsAlone) {
  Server s;
  s.port = 7;
  s.ratio = 2.5;
  Diagnostics diags = decodeSource(withBlocks("host = 60\nport = \"x\"\n"), s);
  EXPECT_EQ(diags.size(), 1U);
  EXPECT_EQ(s.host, "60");  // a number is taken as its text
  EXPECT_EQ(s.port, 7);
  EXPECT_EQ(s.ratio, 2.5);
}

struct DiagnosticsCase {
  const char* name;
  std::string source;
  std::vector<std::string> want;
};

TEST(RecordSchema, ReportsEachProblemOfTheFile) {
  const std::string unknownValue = "Unsuitable value type; Unsuitable value: value must be known";
  const DiagnosticsCase cases[] = {
      {"text for a whole number",
       withBlocks("host = \"x\"\nport = \"abc\"\n"),
       {"test.hcl:2,9-12: Unsuitable value type; Unsuitable value: a number is required"}},
      {"fraction for a whole number",
       withBlocks("host = \"x\"\nport = -1.5\n"),
       {"test.hcl:2,8-9: Unsuitable value type; Unsuitable value: value must be a whole number, "
        "between -2147483648 and 2147483647"}},
      {"wrong case for a bool",
       withBlocks("host = \"x\"\ntls = \"True\"\n"),
       {"test.hcl:2,8-12: Unsuitable value type; Unsuitable value: a bool is required; to "
        "convert from string, use lowercase \"true\""}},
      {"null",
       withBlocks("host = null\n"),
       {"test.hcl:1,8-12: Unsuitable value type; Unsuitable value: null value is not allowed"}},
      {"variable",
       withBlocks("host = foo.bar\n"),
       {"test.hcl:1,8-11: Variables not allowed; Variables may not be used here.",
        "test.hcl:1,8-15: " + unknownValue}},
      {"function call",
       withBlocks("host = upper(\"x\")\n"),
       {"test.hcl:1,8-18: Function calls not allowed; Functions may not be called here.",
        "test.hcl:1,8-14: " + unknownValue}},
      {"misspelt argument",
       withBlocks("host = \"x\"\nprot = 5\n"),
       {"test.hcl:2,1-5: Unsupported argument; An argument named \"prot\" is not expected here. "
        "Did you mean \"port\"?"}},
      {"misspelt argument whose match is already set",
       withBlocks("host = \"x\"\nport = 1\nprot = 5\n"),
       {"test.hcl:3,1-5: Unsupported argument; An argument named \"prot\" is not expected "
        "here."}},
      {"distance counts characters, not bytes",
       withBlocks("host = \"x\"\np\u00f6\u00f6t = 5\n"),
       {"test.hcl:2,1-5: Unsupported argument; An argument named \"p\u00f6\u00f6t\" is not "
        "expected here. Did you mean \"port\"?"}},
      {"argument named like a block",
       withBlocks("host = \"x\"\nlimits = 1\n"),
       {"test.hcl:2,1-7: Unsupported argument; An argument named \"limits\" is not expected "
        "here. Did you mean to define a block of type \"limits\"?"}},
      {"misspelt block type",
       withBlocks("host = \"x\"\nlimit {\n}\n"),
       {"test.hcl:2,1-6: Unsupported block type; Blocks of type \"limit\" are not expected here. "
        "Did you mean \"limits\"?"}},
      {"a close block type wins over an argument of the same name",
       withBlocks("host = \"x\"\nhost {\n}\n"),
       {"test.hcl:2,1-5: Unsupported block type; Blocks of type \"host\" are not expected here. "
        "Did you mean \"opt\"?"}},
      {"block named like an argument",
       withBlocks("host = \"x\"\ntls {\n}\n"),
       {"test.hcl:2,1-4: Unsupported block type; Blocks of type \"tls\" are not expected here. "
        "Did you mean to define argument \"tls\"? If so, use the equals sign to assign it a "
        "value."}},
      {"label on a block",
       "host = \"x\"\nlimits {\n  min = 1\n  max = 2\n}\nopt \"a\" {\n}\n",
       {"test.hcl:6,5-8: Extraneous label for opt; No labels are expected for opt blocks.",
        "test.hcl:1,1-1: Missing opt block; A opt block is required."}},
      {"duplicate block",
       withBlocks("host = \"x\"\nopt {\n}\n"),
       {"test.hcl:8,1-4: Duplicate opt block; Only one opt block is allowed. Another was defined "
        "at test.hcl:2,1-4."}},
      {"missing arguments of a block, by name",
       "host = \"x\"\nopt {\n}\nlimits {\n}\n",
       {missingArgument("4,8-8", "max"), missingArgument("4,8-8", "min")}},
      {"missing argument of a one-line block, at its attribute",
       "host = \"x\"\nopt {\n}\nlimits { min = 1 }\n",
       {missingArgument("4,10-10", "max")}},
      {"empty file",
       "",
       {missingArgument("1,1-1", "host"),
        "test.hcl:1,1-1: Missing limits block; A limits block is required.",
        "test.hcl:1,1-1: Missing opt block; A opt block is required."}},
      {"a misspelt name leads with its fix, then what it leaves missing",
       "hots = \"x\"\nbogus = 1\nlimit {\n}\nopt \"l\" {\n}\nlimits {\n  min = 1\n  max = 2\n}\n",
       {std::string("test.hcl:1,1-5: Unsupported argument; An argument named \"hots\" is not "
                    "expected here. Did you mean \"host\"?"),
        std::string("test.hcl:3,1-6: Unsupported block type; Blocks of type \"limit\" are not "
                    "expected here. Did you mean \"limits\"?"),
        missingArgument("1,1-1", "host"),
        "test.hcl:5,5-8: Extraneous label for opt; No labels are expected for opt blocks.",
        "test.hcl:2,1-6: Unsupported argument; An argument named \"bogus\" is not expected here.",
        "test.hcl:1,1-1: Missing opt block; A opt block is required."}},
      {"body checks, then values, then blocks",
       "host = 1\nport = \"x\"\nzeta = 1\nbogus = 1\nopt \"l\" {\n}\nlimits {\n}\n",
       {"test.hcl:5,5-8: Extraneous label for opt; No labels are expected for opt blocks.",
        "test.hcl:3,1-5: Unsupported argument; An argument named \"zeta\" is not expected here.",
        "test.hcl:4,1-6: Unsupported argument; An argument named \"bogus\" is not expected here.",
        "test.hcl:2,9-10: Unsuitable value type; Unsuitable value: a number is required",
        missingArgument("7,8-8", "max"), missingArgument("7,8-8", "min"),
        "test.hcl:1,1-1: Missing opt block; A opt block is required."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Server s;
    EXPECT_THAT(texts(decodeSource(c.source, s)), ElementsAreArray(c.want));
  }
}

TEST(RecordSchema, UnsuitableValuePointsAtTheStartAndKeepsTheWholeExpression) {
  Server s;
  Diagnostics diags = decodeSource(withBlocks("host = \"x\"\nport = (\"a\") + 1\n"), s);
  // The operator fails first; the unknown result then cannot fill the field.
  ASSERT_EQ(diags.size(), 2U);
  EXPECT_EQ(diags[0].summary, "Invalid operand");
  const Diagnostic& unsuitable = diags[1];
  EXPECT_EQ(unsuitable.text(),
            "test.hcl:2,10-11: Unsuitable value type; Unsuitable value: value must be known");
  ASSERT_TRUE(unsuitable.context.has_value());
  EXPECT_EQ(rangeText(unsuitable.context.value_or(Range{})), "test.hcl:2,8-17");
}

// A constant expression with fixed ranges, to drive the field decoding without the parser.
class Constant final : public Expression {
 public:
  Constant(Value value, Range whole, Range start, Diagnostics evaluation = {})
      : value_(std::move(value)),
        whole_(std::move(whole)),
        start_(std::move(start)),
        evaluation_(std::move(evaluation)) {}

  Value evaluate(Diagnostics& diags) const override {
    diags.append(evaluation_);
    return value_;
  }
  Range range() const override { return whole_; }
  Range startRange() const override { return start_; }

 private:
  Value value_;
  Range whole_;
  Range start_;
  Diagnostics evaluation_;
};

Range span(int column, int endColumn) {
  return Range{"x.hcl", Pos{3, column, 0}, Pos{3, endColumn, 0}};
}

TEST(DecodeField, StoresOnlyValuesThatFit) {
  const Constant word(Value::string("yes"), span(5, 12), span(6, 9));
  bool flag = true;
  Diagnostics diags;
  EXPECT_FALSE(decodeField(word, flag, diags));
  EXPECT_TRUE(flag);
  ASSERT_EQ(diags.size(), 1U);
  EXPECT_EQ(diags[0].text(),
            "x.hcl:3,6-9: Unsuitable value type; Unsuitable value: a bool is required");
  EXPECT_EQ(diags[0].context, span(5, 12));

  const Constant rate(Value::string("44100"), span(1, 8), span(2, 7));
  double hertz = 0;
  diags = {};
  EXPECT_TRUE(decodeField(rate, hertz, diags));
  EXPECT_EQ(hertz, 44100.0);
  EXPECT_THAT(diags, ElementsAre());
}

TEST(DecodeField, EvaluationProblemsComeFirst) {
  const Diagnostic failed{Severity::error, "Operation failed", "detail", span(1, 4), std::nullopt};
  const Constant broken(Value::unknown(Type::number), span(1, 9), span(1, 4), {failed});
  std::int32_t n = 3;
  Diagnostics diags;
  EXPECT_FALSE(decodeField(broken, n, diags));
  EXPECT_EQ(n, 3);
  ASSERT_EQ(diags.size(), 2U);
  EXPECT_EQ(diags[0].summary, "Operation failed");
  EXPECT_EQ(diags[1].detail, "Unsuitable value: value must be known");
}

TEST(DecodeDuration, TakesSpansLongerThanZero) {
  struct Case {
    Value value;
    std::optional<std::chrono::nanoseconds> want;  // empty: refused
    const char* detail;
  };
  using std::chrono::minutes;
  using std::chrono::seconds;
  const Case cases[] = {
      {Value::string("2m"), minutes(2), ""},
      {Value::string("1h30m"), minutes(90), ""},
      {Value::string("2 min"), std::nullopt,
       "The value \"2 min\" is not a duration; write a number and its unit, as \"90s\", \"2m\" "
       "or \"1h30m\"."},
      {Value::number(number::Number::fromInt(120)), std::nullopt,
       "The value \"120\" is not a duration; write a number and its unit, as \"90s\", \"2m\" "
       "or \"1h30m\"."},
      {Value::string("0s"), std::nullopt,
       "The value \"0s\" is not longer than zero; write a number and its unit, as \"90s\", "
       "\"2m\" or \"1h30m\"."},
      {Value::string("-5m"), std::nullopt,
       "The value \"-5m\" is not longer than zero; write a number and its unit, as \"90s\", "
       "\"2m\" or \"1h30m\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    const Constant expr(c.value, span(5, 12), span(6, 9));
    std::chrono::nanoseconds field = seconds(7);
    Diagnostics diags;
    EXPECT_EQ(decodeDuration(expr, field, diags), c.want.has_value());
    if (c.want) {
      EXPECT_EQ(field, *c.want);
      EXPECT_THAT(diags, ElementsAre());
    } else {
      EXPECT_EQ(field, seconds(7));
      ASSERT_EQ(diags.size(), 1U);
      EXPECT_EQ(diags[0].text(), "x.hcl:3,5-12: Invalid duration; " + std::string(c.detail));
    }
  }
}

struct Window {
  std::chrono::nanoseconds open{};
  std::chrono::nanoseconds close{};
};

TEST(RecordSchema, RulesBetweenFieldsSeeTheDecodedRecordAndPointAtTheirAttribute) {
  RecordSchema<Window> schema;
  schema.duration("open", &Window::open)
      .duration("close", &Window::close)
      .check([](const Body& body, const Window& w, Diagnostics& diags) {
        if (w.close <= w.open) {
          addError(diags, "Close too early", "close must come after open",
                   findAttribute(body, "close")->expr->range());
        }
      });
  const auto decode = [&](std::string_view source, Window& w) {
    ParseResult parsed = parseConfig(source, "test.hcl");
    Diagnostics diags;
    schema.decode(parsed.body, w, diags);
    return texts(diags);
  };
  Window w;
  EXPECT_THAT(decode("open = \"1m\"\nclose = \"90s\"\n", w), ElementsAre());
  EXPECT_EQ(w.close, std::chrono::seconds(90));
  EXPECT_THAT(decode("open = \"2m\"\nclose = \"90s\"\n", w),
              ElementsAre("test.hcl:2,9-14: Close too early; close must come after open"));
}

}  // namespace
}  // namespace platform::hcl
