vexa_fuzz_target(player_command SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_command_fuzz.cpp
                 LIBS vexa_player)
