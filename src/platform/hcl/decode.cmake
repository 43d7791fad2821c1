ostrel_module(platform_hcl
  SOURCES decode.cpp
  DEPS platform_hcl_syntax platform_hcl_values platform_text platform_unicode
  TESTS decode_test.cpp)
