# Text drawing with the fixed 7x13 face, for any drawable picture (ostrel_display_draw).
ostrel_module(ostrel_display_draw
  SOURCES draw.cpp
  DEPS ostrel_pixel platform_font platform_raster platform_unicode
  TESTS draw_test.cpp)
