#include "platform/hcl/syntax.h"

#include "platform/hcl/lexer.h"
#include "platform/hcl/parser.h"

namespace platform::hcl {

Range Block::defRange() const {
  const Pos end = labelRanges.empty() ? typeRange.end : labelRanges.back().end;
  return Range{typeRange.filename, typeRange.start, end};
}

ParseResult parseConfig(std::string_view text, const std::string& filename) {
  std::vector<Token> tokens = scanTokens(text);
  ParseResult result;
  result.diagnostics = checkInvalidTokens(tokens, filename);
  Parser parser(std::move(tokens), filename);
  result.body = parser.parseBody(TokenKind::eof);
  result.diagnostics.append(parser.takeDiagnostics());
  return result;
}

}  // namespace platform::hcl
