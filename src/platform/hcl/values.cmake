ostrel_module(platform_hcl_values
  SOURCES diagnostic.cpp value.cpp convert.cpp
  DEPS platform_number platform_unicode
  TESTS convert_test.cpp)
