# The MPD player's parse of one poll's answers, as it runs once a second on the board.
add_executable(mpd_status_bench mpd_status_bench.cpp allocation_counter.cpp)
target_link_libraries(mpd_status_bench PRIVATE ostrel_player_mpd benchmark::benchmark)
