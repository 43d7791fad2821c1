ostrel_module(platform_hcl_syntax
  SOURCES lexer.cpp string_literal.cpp parser.cpp parser_template.cpp expression.cpp
          operation.cpp index.cpp syntax.cpp
  DEPS platform_hcl_values platform_unicode platform_number platform_text
  TESTS lexer_test.cpp parser_test.cpp eval_test.cpp)
