vexa_fuzz_target(switch_line SOURCES ${CMAKE_CURRENT_LIST_DIR}/switch_line_fuzz.cpp
                 LIBS vexa_util_switch)
