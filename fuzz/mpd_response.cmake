# The libFuzzer target for the splitting of received bytes into lines and the parsing of MPD
# response lines. Included by this folder's CMakeLists.txt.
add_executable(fuzz_mpd_response ${CMAKE_CURRENT_LIST_DIR}/mpd_response_fuzz.cpp)
target_link_libraries(fuzz_mpd_response PRIVATE ostrel_player_mpd_conn platform_net)
target_link_options(fuzz_mpd_response PRIVATE -fsanitize=fuzzer)
