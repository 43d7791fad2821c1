# The MPD player's parsing of "status" and "currentsong" answers and of audio formats.
add_executable(fuzz_mpd_status mpd_status_fuzz.cpp)
target_link_libraries(fuzz_mpd_status PRIVATE ostrel_player_mpd)
target_link_options(fuzz_mpd_status PRIVATE -fsanitize=fuzzer)
