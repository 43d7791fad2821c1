# Frames of two spectrum panels of one stream, for bench/board_cost to count the instructions
# of: a plain program, no Google Benchmark, built by the cross builds too.
add_executable(spectrum_frames spectrum_frames.cpp)
target_link_libraries(spectrum_frames PRIVATE ostrel_controller ostrel_display_ssd1306
                                              ostrel_display_sh1106 ostrel_display_ssd1309)
