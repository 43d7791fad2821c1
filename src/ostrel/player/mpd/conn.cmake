# The MPD connection layer: opening and authenticating a connection, the exchange of one
# command, and the parsing of response lines. Included by this folder's CMakeLists.txt.
ostrel_module(ostrel_player_mpd_conn
  SOURCES conn.cpp conn_command.cpp conn_password.cpp conn_response.cpp version.cpp
  DEPS platform_net platform_sync platform_log platform_text platform_error
  TESTS conn_test.cpp conn_response_test.cpp conn_password_test.cpp version_test.cpp
  TEST_DEPS ostrel_mpd_fake_server)

# A scripted fake MPD for the tests of this folder and of the player built on it.
if(OSTREL_TESTS)
  find_package(Threads REQUIRED)
  ostrel_module(ostrel_mpd_fake_server
    SOURCES testing/fake_server.cpp
    DEPS platform_net platform_net_listener platform_text platform_error Threads::Threads)
endif()
