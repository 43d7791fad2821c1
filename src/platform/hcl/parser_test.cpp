#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hcl/syntax.h"

namespace platform::hcl {
namespace {

std::vector<std::string> parseProblems(const std::string& text) {
  std::vector<std::string> out;
  for (const Diagnostic& d : parseConfig(text, "test.hcl").diagnostics) out.push_back(d.text());
  return out;
}

struct Case {
  const char* name;
  std::string input;
  std::vector<std::string> problems;
};

class ParserDiagnosticsTest : public testing::TestWithParam<Case> {};

TEST_P(ParserDiagnosticsTest, ReportsExactly) {
  EXPECT_EQ(parseProblems(GetParam().input), GetParam().problems);
}

const char* const kMissingNewline =
    "Missing newline after argument; An argument definition must end with a newline.";
const char* const kInvalidExpression =
    "Invalid expression; Expected the start of an expression, but found an invalid expression "
    "token.";

INSTANTIATE_TEST_SUITE_P(
    Structure, ParserDiagnosticsTest,
    testing::Values(
        Case{"Valid", "a = 1\nb \"x\" y {\n  c = [1, 2]\n}\nd { e = true }\n", {}},
        Case{"TwoAttributesOnALine",
             "host = \"x\" port = 1",
             {std::string("test.hcl:1,12-16: ") + kMissingNewline}},
        Case{"CommaAfterAttribute",
             "host = \"x\",",
             {"test.hcl:1,11-12: Unexpected comma after argument; Argument definitions must be "
              "separated by newlines, not commas. An argument definition must end with a "
              "newline."}},
        Case{"UnclosedBlock",
             "server \"a\" {\n  port = 1\n",
             {"test.hcl:1,12-13: Unclosed configuration block; There is no closing brace for "
              "this block before the end of the file. This may be caused by incorrect brace "
              "nesting elsewhere in this file."}},
        Case{"ValueOnNextLine",
             "host = \n",
             {std::string("test.hcl:1,8-2,1: ") + kInvalidExpression}},
        Case{"ValueAtEndOfFile",
             "host = ",
             {"test.hcl:1,8-8: Missing expression; Expected the start of an expression, but "
              "found the end of the file."}},
        Case{"NewlineInQuotedString",
             "host = \"abc\n",
             {"test.hcl:1,12-2,1: Invalid multi-line string; Quoted strings may not be split "
              "over multiple lines. To produce a multi-line string, either use the \\n escape to "
              "represent a newline character or use the \"heredoc\" multi-line template syntax.",
              "test.hcl:1,12-2,1: Unterminated template string; No closing marker was found for "
              "the string."}},
        Case{"BadEscape",
             "host = \"a\\qb\"",
             {"test.hcl:1,10-12: Invalid escape sequence; The symbol \"q\" is not a valid escape "
              "sequence selector."}},
        Case{"BadUnicodeEscapes",
             "a = \"\\u12 \\ud800 \\U00110000\"",
             {"test.hcl:1,6-10: Invalid escape sequence; The \\u escape sequence must be "
              "followed by four hexadecimal digits.",
              "test.hcl:1,11-17: Invalid escape sequence; Cannot encode character U+d800 in "
              "UTF-8.",
              "test.hcl:1,18-28: Invalid escape sequence; Cannot encode character U+110000 in "
              "UTF-8."}},
        Case{"ExtraInInterpolation",
             "host = \"${1 2}\"",
             {"test.hcl:1,13-14: Extra characters after interpolation expression; Expected a "
              "closing brace to end the interpolation expression, but found extra "
              "characters.\n\nThis can happen when you include interpolation syntax for another "
              "language, such as shell scripting, but forget to escape the interpolation start "
              "token. If this is an embedded sequence for another language, escape it by "
              "starting with \"$${\" instead of just \"${\"."}},
        Case{"QuotedName",
             "\"host\" = \"x\"",
             {"test.hcl:1,1-2: Invalid argument name; Argument names must not be quoted."}},
        Case{"NameAlone",
             "host\n",
             {"test.hcl:1,1-5: Argument or block definition required; An argument or block "
              "definition is required here. To set an argument, use the equals sign \"=\" to "
              "introduce the argument value."}},
        Case{"AttributeRedefined",
             "host = \"x\"\nhost = \"y\"",
             {"test.hcl:2,1-5: Attribute redefined; The argument \"host\" was already set at "
              "test.hcl:1,1-5. Each argument may be set only once."}},
        Case{"EqualsAfterBlockLabel",
             "server \"a\" = {",
             {"test.hcl:1,12-13: Invalid block definition; The equals sign \"=\" indicates an "
              "argument definition, and must not be used when defining a block."}},
        Case{"BraceOnNextLine",
             "server \"a\"\n{",
             {"test.hcl:1,11-2,1: Invalid block definition; A block definition must have block "
              "content delimited by \"{\" and \"}\", starting on the same line as the block "
              "header."}},
        Case{"StrayTokenDropsTheRestOfTheBody",
             "}\na = 1\n\"b\" = 2",
             {"test.hcl:1,1-2: Argument or block definition required; An argument or block "
              "definition is required here."}},
        Case{"OneLineBlockWithTwoAttributes",
             "b { x = 1, y = 2 }",
             {"test.hcl:1,10-11: Invalid single-argument block definition; Single-line block "
              "syntax can include only one argument definition. To define multiple arguments, "
              "use the multi-line block syntax with one argument definition per line."}},
        Case{"OneLineBlockWithNestedBlock",
             "b { c {} }",
             {"test.hcl:1,5-8: Argument definition required; A single-line block definition can "
              "contain only a single argument. If you meant to define argument \"c\", use an "
              "equals sign to assign it a value. To define a nested block, place it on a line of "
              "its own within its parent block."}},
        Case{"InvalidLabel",
             "b \"x\" 1 {}",
             {"test.hcl:1,7-8: Invalid block definition; Either a quoted string block label or "
              "an opening brace (\"{\") is expected here."}},
        Case{"TemplateInLabel",
             "b \"x${y}\" {}",
             {"test.hcl:1,5-7: Invalid string literal; Template sequences are not allowed in "
              "this string. To include a literal \"$\", double it (as \"$$\") to escape it."}},
        Case{"NothingAfterBlockOnItsLine",
             "b {\n}\nc {} d",
             {"test.hcl:3,6-7: Missing newline after block definition; A block definition must "
              "end with a newline."}}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Expressions, ParserDiagnosticsTest,
    testing::Values(
        Case{"AllForms",
             "a = {for k, v in {x = 1}: k => v... if v > 0 && !false}\n"
             "b = {for v in [1]: v => v}\n"
             "c = x.y[0].*.z[*].w[\"k\"] ? f(1, 2...) : ns::g() == null || -1 >= 2\n"
             "d = <<-EOT\n  %{if true}${a}%{else}b%{endif}\n  %{for x in [1]}${x}%{endfor}\n  EOT\n"
             "e = x.0 + (1) * 2 / 3 % 4 - 5 != 1 < 2 <= 3 > 4",
             {}},
        Case{"PlusIsNoSign", "a = +1", {std::string("test.hcl:1,5-6: ") + kInvalidExpression}},
        Case{"InvalidNumber",
             "a = 1.2.3",
             {"test.hcl:1,5-10: Invalid number literal; Failed to recognize the value of this "
              "number literal."}},
        Case{"TupleNeedsCommas",
             "a = [\n1\n2\n]",
             {"test.hcl:3,1-2: Missing item separator; Expected a comma to mark the beginning of "
              "the next item."}},
        Case{"UnbalancedParentheses",
             "a = (1 2)",
             {"test.hcl:1,8-9: Unbalanced parentheses; Expected a closing parenthesis to "
              "terminate the expression."}},
        Case{"MissingFalseBranch",
             "a = true ? 1 2",
             {"test.hcl:1,14-15: Missing false expression in conditional; The conditional "
              "operator (...?...:...) requires a false expression, delimited by a colon.",
              std::string("test.hcl:1,14-15: ") + kMissingNewline}},
        Case{"LegacyIndexChain",
             "a = x.0.1",
             {"test.hcl:1,7-10: Invalid legacy index syntax; When using the legacy index syntax, "
              "chaining two indexes together is not permitted. Use the proper index syntax "
              "instead, like [0][1]."}},
        Case{"DotWithoutName",
             "a = x.\"y\"",
             {"test.hcl:1,7-8: Invalid attribute name; An attribute name is required after a "
              "dot."}},
        Case{"ObjectItemWithoutValue",
             "a = {\n  b\n}",
             {"test.hcl:2,4-3,1: Missing attribute value; Expected an attribute value, "
              "introduced by an equals sign (\"=\")."}},
        Case{"ObjectKeyWithDotAndDigit",
             "a = { b1.2c = 1 }",
             {"test.hcl:1,11-12: Missing key/value separator; Expected an equals sign (\"=\") to "
              "mark the beginning of the attribute value. If you intended to given an attribute "
              "name containing periods or spaces, write the name in quotes to create a string "
              "literal."}},
        Case{"FunctionArgumentsNeedCommas",
             "a = f(1 2)",
             {"test.hcl:1,9-10: Missing argument separator; A comma is required to separate each "
              "function argument from the next."}},
        Case{"ForWithoutIn",
             "a = [for x of y: x]",
             {"test.hcl:1,12-14: Invalid 'for' expression; For expression requires the 'in' "
              "keyword after its name declarations."}},
        Case{"ForTupleWithKey",
             "a = [for x in y: x => x]",
             {"test.hcl:1,18-19: Invalid 'for' expression; Key expression is not valid when "
              "building a tuple."}},
        Case{"MisspelledDirective",
             "a = \"%{iff true}\"",
             {"test.hcl:1,8-11: Invalid template control keyword; \"iff\" is not a valid "
              "template control keyword. Did you mean \"if\"?"}},
        Case{"UnclosedIfDirective",
             "a = \"%{if true}x\"",
             {"test.hcl:1,17-18: Unexpected end of template; The if directive at "
              "test.hcl:1,6-16 is missing its corresponding endif directive."}},
        Case{"UnclosedInterpolation",
             "a = \"${x\"",
             {"test.hcl:1,6-8: Unclosed template interpolation sequence; There is no closing "
              "brace for this interpolation sequence before the end of the quoted template. This "
              "might be caused by incorrect nesting inside the given expression."}},
        Case{"UnterminatedHeredoc",
             "a = <<EOT\nx\n",
             {"test.hcl:3,1-1: Unterminated template string; No closing marker was found for "
              "the string."}}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Recovery, ParserDiagnosticsTest,
    testing::Values(
        // After the first error the parser has skipped tokens; errors of the same kinds that
        // follow are not reported...
        Case{"FollowUpErrorsAreSuppressed",
             "a = 1 2\nb = 3 4\nc = [1 2]\nd =\n",
             {std::string("test.hcl:1,7-8: ") + kMissingNewline}},
        // ...but those that do not depend on where the parser was left still are.
        Case{"SomeErrorsAreAlwaysReported",
             "a = 1 2\nb = 1\nb = 2\nc = 1.2.3\nd \"x\" = {}\n",
             {std::string("test.hcl:1,7-8: ") + kMissingNewline,
              "test.hcl:3,1-2: Attribute redefined; The argument \"b\" was already set at "
              "test.hcl:2,1-2. Each argument may be set only once.",
              "test.hcl:4,5-10: Invalid number literal; Failed to recognize the value of this "
              "number literal.",
              "test.hcl:5,7-8: Invalid block definition; The equals sign \"=\" indicates an "
              "argument definition, and must not be used when defining a block."}},
        Case{"LexerProblemsComeFirst",
             "a = 1 2\nb = 1 & 2",
             {"test.hcl:2,7-8: Unsupported operator; Bitwise operators are not supported. Did you "
              "mean boolean AND (\"&&\")?",
              std::string("test.hcl:1,7-8: ") + kMissingNewline}}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

INSTANTIATE_TEST_SUITE_P(Columns, ParserDiagnosticsTest,
                         testing::Values(Case{"CombiningMarkIsOneColumn",
                                              "x = \"e\xCC\x81\" y",
                                              {std::string("test.hcl:1,9-10: ") + kMissingNewline}},
                                         Case{"TabIsOneColumn",
                                              "x =\t1 2",
                                              {std::string("test.hcl:1,7-8: ") + kMissingNewline}},
                                         Case{"ByteOrderMarkIsNoColumn",
                                              "\xEF\xBB\xBFx = 1 2",
                                              {std::string("test.hcl:1,7-8: ") + kMissingNewline}},
                                         Case{"LineCommentStandsForItsNewline",
                                              "x = 1 # note\ny = 2 3",
                                              {std::string("test.hcl:2,7-8: ") + kMissingNewline}},
                                         Case{"BlockCommentIsNoNewline",
                                              "x = 1 /* a\nb */ y = 2",
                                              {std::string("test.hcl:2,6-7: ") + kMissingNewline}}),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

TEST(ParserStructureTest, BuildsAttributesAndBlocksInSourceOrder) {
  const ParseResult r = parseConfig(
      "a = 1\nserver \"web\" main {\n  port = 80\n  inner {}\n}\nopt { x = 2 }\nb = 2\n",
      "test.hcl");
  ASSERT_TRUE(r.diagnostics.empty()) << diagnosticsText(r.diagnostics);
  ASSERT_EQ(r.body.attributes.size(), 2U);
  EXPECT_EQ(r.body.attributes[0].name, "a");
  EXPECT_EQ(r.body.attributes[1].name, "b");
  EXPECT_EQ(rangeText(r.body.attributes[0].range), "test.hcl:1,1-6");
  EXPECT_EQ(rangeText(r.body.attributes[0].equalsRange), "test.hcl:1,3-4");
  ASSERT_EQ(r.body.blocks.size(), 2U);

  const Block& server = r.body.blocks[0];
  EXPECT_EQ(server.type, "server");
  EXPECT_EQ(server.labels, (std::vector<std::string>{"web", "main"}));
  EXPECT_EQ(rangeText(server.labelRanges[0]), "test.hcl:2,8-13");
  EXPECT_EQ(rangeText(server.defRange()), "test.hcl:2,1-18");
  EXPECT_EQ(rangeText(server.openBraceRange), "test.hcl:2,19-20");
  EXPECT_EQ(rangeText(server.closeBraceRange), "test.hcl:5,1-2");
  EXPECT_EQ(rangeText(server.body->missingItemRange()), "test.hcl:2,19-19");
  ASSERT_EQ(server.body->blocks.size(), 1U);
  EXPECT_EQ(rangeText(server.body->blocks[0].defRange()), "test.hcl:4,3-8");

  // A one-line block's body starts at its attribute.
  const Block& opt = r.body.blocks[1];
  ASSERT_EQ(opt.body->attributes.size(), 1U);
  EXPECT_EQ(rangeText(opt.body->missingItemRange()), "test.hcl:6,7-7");
}

TEST(ParserStructureTest, LabelsAreDecodedButNotNormalized) {
  const ParseResult r = parseConfig("b \"e\\u0301\\t\" {}\n", "test.hcl");
  ASSERT_TRUE(r.diagnostics.empty());
  EXPECT_EQ(r.body.blocks[0].labels[0], "e\xCC\x81\t");
  EXPECT_EQ(rangeText(r.body.blocks[0].labelRanges[0]), "test.hcl:1,3-14");
}

TEST(ParserStructureTest, FileBodyStartsAtItsFirstToken) {
  struct Start {
    std::string text;
    const char* missing;
  };
  for (const Start& s :
       {Start{"", "test.hcl:1,1-1"}, Start{"   ", "test.hcl:1,4-4"},
        Start{"\n\nx = 1", "test.hcl:1,1-1"}, Start{"  # c\nx = 1", "test.hcl:1,3-3"},
        Start{"/* c */ x = 1", "test.hcl:1,9-9"}, Start{"\xEF\xBB\xBFx = 1", "test.hcl:1,1-1"}}) {
    const ParseResult r = parseConfig(s.text, "test.hcl");
    EXPECT_EQ(rangeText(r.body.missingItemRange()), s.missing) << s.text;
  }
}

TEST(ParserStructureTest, FirstDefinitionOfAnAttributeIsKept) {
  const ParseResult r = parseConfig("a = 1\na = 2\n", "test.hcl");
  ASSERT_EQ(r.body.attributes.size(), 1U);
  EXPECT_EQ(rangeText(r.body.attributes[0].expr->range()), "test.hcl:1,5-6");
}

TEST(ParserRobustnessTest, DeepNestingIsReportedNotRecursed) {
  struct Nesting {
    const char* start;
    const char* repeated;
  };
  for (const Nesting& n :
       {Nesting{"", "("}, Nesting{"", "["}, Nesting{"", "{a="}, Nesting{"", "-"}, Nesting{"", "!"},
        Nesting{"", "\"${"}, Nesting{"", "x ? 1 : "}, Nesting{"\"", "%{if x}"}}) {
    const std::string open = n.repeated;
    std::string text = std::string("a = ") + n.start;
    for (int i = 0; i < 20000; ++i) text += open;
    const ParseResult r = parseConfig(text, "test.hcl");
    ASSERT_FALSE(r.diagnostics.empty()) << open;
    bool reported = false;
    for (const Diagnostic& d : r.diagnostics)
      reported = reported || d.summary == "Nesting too deep";
    EXPECT_TRUE(reported) << open;
  }
  std::string blocks;
  for (int i = 0; i < 20000; ++i) blocks += "b {\n";
  EXPECT_EQ(parseConfig(blocks, "test.hcl").diagnostics.front().summary, "Nesting too deep");
}

TEST(ParserRobustnessTest, LongChainsAreBoundedToo) {
  for (const char* step : {"+1", "[x]", "[*]", ".a"}) {
    std::string text = "a = 1";
    for (int i = 0; i < 20000; ++i) text += step;
    const ParseResult r = parseConfig(text, "test.hcl");
    Diagnostics diags = r.diagnostics;
    // Evaluating (and destroying) the tree must not recurse once per step either.
    r.body.attributes.at(0).expr->evaluate(diags);
  }
}

}  // namespace
}  // namespace platform::hcl
