# The sound input's WAV header walk.
vexa_fuzz_target(wave_header SOURCES ${CMAKE_CURRENT_LIST_DIR}/wave_header_fuzz.cpp
                 LIBS vexa_sfile vexa_alloc)
