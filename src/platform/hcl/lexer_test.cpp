#include "platform/hcl/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::hcl {
namespace {

const char* kindName(TokenKind k) {
  switch (k) {
    case TokenKind::oBrace:
      return "{";
    case TokenKind::cBrace:
      return "}";
    case TokenKind::oBrack:
      return "[";
    case TokenKind::cBrack:
      return "]";
    case TokenKind::oQuote:
      return "OQuote";
    case TokenKind::cQuote:
      return "CQuote";
    case TokenKind::oHeredoc:
      return "OHeredoc";
    case TokenKind::cHeredoc:
      return "CHeredoc";
    case TokenKind::star:
      return "*";
    case TokenKind::slash:
      return "/";
    case TokenKind::minus:
      return "-";
    case TokenKind::dot:
      return ".";
    case TokenKind::equal:
      return "=";
    case TokenKind::equalOp:
      return "==";
    case TokenKind::fatArrow:
      return "=>";
    case TokenKind::lessThan:
      return "<";
    case TokenKind::greaterThan:
      return ">";
    case TokenKind::ellipsis:
      return "...";
    case TokenKind::doubleColon:
      return "::";
    case TokenKind::templateInterp:
      return "Interp";
    case TokenKind::templateControl:
      return "Control";
    case TokenKind::templateSeqEnd:
      return "SeqEnd";
    case TokenKind::quotedLit:
      return "QLit";
    case TokenKind::stringLit:
      return "SLit";
    case TokenKind::numberLit:
      return "Num";
    case TokenKind::ident:
      return "Ident";
    case TokenKind::comment:
      return "Comment";
    case TokenKind::newline:
      return "NL";
    case TokenKind::eof:
      return "EOF";
    case TokenKind::bitwiseNot:
      return "~";
    case TokenKind::invalid:
      return "Invalid";
    case TokenKind::badUtf8:
      return "BadUTF8";
    case TokenKind::quotedNewline:
      return "QNL";
    default:
      return "?";
  }
}

// Each token as kind(text)@line,col-line,col/byte, one per line.
std::string dump(std::string_view text) {
  std::string out;
  for (const Token& t : scanTokens(text)) {
    std::string bytes(t.bytes);
    for (std::size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i)) {
      bytes.replace(i, 1, "\\n");
    }
    out += std::string(kindName(t.kind)) + "(" + bytes + ")@" + std::to_string(t.start.line) + "," +
           std::to_string(t.start.column) + "-" + std::to_string(t.end.line) + "," +
           std::to_string(t.end.column) + "/" + std::to_string(t.start.byte) + " ";
  }
  out.pop_back();
  return out;
}

struct Case {
  const char* name;
  std::string input;
  const char* tokens;
};

class LexerTest : public testing::TestWithParam<Case> {};

TEST_P(LexerTest, Tokens) {
  EXPECT_EQ(dump(GetParam().input), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Scanning, LexerTest,
    testing::Values(
        Case{"Empty", "", "EOF()@1,1-1,1/0"},
        Case{"TrailingNewline", "a\n", "Ident(a)@1,1-1,2/0 NL(\\n)@1,2-2,1/1 EOF()@2,1-2,1/2"},
        Case{"ByteOrderMarkCountsInBytesOnly", "\xEF\xBB\xBFx",
             "Ident(x)@1,1-1,2/3 EOF()@1,2-1,2/4"},
        Case{"TabIsOneColumn", "\tx", "Ident(x)@1,2-1,3/1 EOF()@1,3-1,3/2"},
        Case{"CombiningMarkIsOneColumn", "e\xCC\x81 x",
             "Ident(e\xCC\x81)@1,1-1,2/0 Ident(x)@1,3-1,4/4 EOF()@1,4-1,4/5"},
        Case{"IdentifiersTakeDashes", "a-1 - b",
             "Ident(a-1)@1,1-1,4/0 -(-)@1,5-1,6/4 Ident(b)@1,7-1,8/6 EOF()@1,8-1,8/7"},
        Case{"NumberNeverEndsWithDot", "1. 1.2.3 1e 1e+5",
             "Num(1)@1,1-1,2/0 .(.)@1,2-1,3/1 Num(1.2.3)@1,4-1,9/3 Num(1)@1,10-1,11/9 "
             "Ident(e)@1,11-1,12/10 Num(1e+5)@1,13-1,17/12 EOF()@1,17-1,17/16"},
        Case{"Operators", "==> ... :: =",
             "==(==)@1,1-1,3/0 >(>)@1,3-1,4/2 ...(...)@1,5-1,8/4 ::(::)@1,9-1,11/8 "
             "=(=)@1,12-1,13/11 EOF()@1,13-1,13/12"},
        Case{"LineCommentIncludesNewline", "# c\nx",
             "Comment(# c\\n)@1,1-2,1/0 Ident(x)@2,1-2,2/4 EOF()@2,2-2,2/5"},
        Case{"UnclosedBlockCommentIsNoComment", "/* x",
             "/(/)@1,1-1,2/0 *(*)@1,2-1,3/1 Ident(x)@1,4-1,5/3 EOF()@1,5-1,5/4"},
        Case{"DollarsSplitIntoSingleLiterals", "\"a $$ $${x} %\"",
             "OQuote(\")@1,1-1,2/0 QLit(a )@1,2-1,4/1 QLit($)@1,4-1,5/3 QLit($)@1,5-1,6/4 "
             "QLit( )@1,6-1,7/5 QLit($${)@1,7-1,10/6 QLit(x} )@1,10-1,13/9 QLit(%)@1,13-1,14/12 "
             "CQuote(\")@1,14-1,15/13 EOF()@1,15-1,15/14"},
        Case{"InterpolationWithStripMarkers", "\"${~ {} ~}\"",
             "OQuote(\")@1,1-1,2/0 Interp(${~)@1,2-1,5/1 {({)@1,6-1,7/5 }(})@1,7-1,8/6 "
             "SeqEnd(~})@1,9-1,11/8 CQuote(\")@1,11-1,12/10 EOF()@1,12-1,12/11"},
        Case{"NewlineEndsQuotedString", "\"ab\nc",
             "OQuote(\")@1,1-1,2/0 QLit(ab)@1,2-1,4/1 QNL(\\n)@1,4-2,1/3 QLit(c)@2,1-2,2/4 "
             "EOF()@2,2-2,2/5"},
        Case{"HeredocLinesAndMarker", "<<EOT\r\na ${b}\r\n  EOT\r\n",
             "OHeredoc(<<EOT\r\\n)@1,1-2,1/0 SLit(a )@2,1-2,3/7 Interp(${)@2,3-2,5/9 "
             "Ident(b)@2,5-2,6/11 SeqEnd(})@2,6-2,7/12 SLit(\r\\n)@2,7-3,1/13 "
             "CHeredoc(  EOT)@3,1-3,6/15 NL(\r\\n)@3,6-4,1/20 EOF()@4,1-4,1/22"},
        Case{"HeredocNeedsNewlineAfterMarker", "<<EOT x",
             "<(<)@1,1-1,2/0 <(<)@1,2-1,3/1 Ident(EOT)@1,3-1,6/2 Ident(x)@1,7-1,8/6 "
             "EOF()@1,8-1,8/7"},
        Case{"LoneCarriageReturnInHeredocSwallowsTheRest", "<<A\nx\ry\n",
             "OHeredoc(<<A\\n)@1,1-2,1/0 SLit(x)@2,1-2,2/4 Invalid(\ry\\n)@2,2-3,1/5 "
             "EOF()@3,1-3,1/8"},
        Case{"BadUtf8AndStrayCharacters", "\xFF$~",
             "BadUTF8(\xFF)@1,1-1,2/0 Invalid($)@1,2-1,3/1 ~(~)@1,3-1,4/2 EOF()@1,4-1,4/3"}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

std::vector<std::string> texts(const Diagnostics& diags) {
  std::vector<std::string> out;
  for (const Diagnostic& d : diags) out.push_back(d.text());
  return out;
}

TEST(CheckInvalidTokensTest, ReportsEachKindWithinItsLimit) {
  const auto diags = checkInvalidTokens(scanTokens("& | ^ ~ & ` ` ` ; ; \xFF \xFE '"), "test.hcl");
  EXPECT_EQ(
      texts(diags),
      (std::vector<std::string>{
          "test.hcl:1,1-2: Unsupported operator; Bitwise operators are not supported. Did you "
          "mean boolean AND (\"&&\")?",
          "test.hcl:1,3-4: Unsupported operator; Bitwise operators are not supported. Did you "
          "mean boolean OR (\"||\")?",
          "test.hcl:1,5-6: Unsupported operator; Bitwise operators are not supported.",
          "test.hcl:1,7-8: Unsupported operator; Bitwise operators are not supported. Did you "
          "mean boolean NOT (\"!\")?",
          "test.hcl:1,11-12: Invalid character; The \"`\" character is not valid. To create a "
          "multi-line string, use the \"heredoc\" syntax, like \"<<EOT\".",
          "test.hcl:1,15-16: Invalid character; The \"`\" character is not valid. To create a "
          "multi-line string, use the \"heredoc\" syntax, like \"<<EOT\".",
          "test.hcl:1,17-18: Invalid character; The \";\" character is not valid. Use newlines to "
          "separate arguments and blocks, and commas to separate items in collection values.",
          "test.hcl:1,21-22: Invalid character encoding; All input files must be UTF-8 encoded. "
          "Ensure that UTF-8 encoding is selected in your editor.",
          "test.hcl:1,25-26: Invalid character; Single quotes are not valid. Use double quotes "
          "(\") to enclose strings."}));
}

TEST(CheckInvalidTokensTest, CurlyQuotesGetTheirOwnHint) {
  const auto diags = checkInvalidTokens(scanTokens("\xE2\x80\x9C @"), "test.hcl");
  ASSERT_EQ(diags.size(), 2U);
  EXPECT_EQ(diags[0].text(),
            "test.hcl:1,1-2: Invalid character; \"Curly quotes\" are not valid here. These can "
            "sometimes be inadvertently introduced when sharing code via documents or discussion "
            "forums. It might help to replace the character with a \"straight quote\".");
  EXPECT_EQ(diags[1].text(),
            "test.hcl:1,3-4: Invalid character; This character is not used within the language.");
}

}  // namespace
}  // namespace platform::hcl
