# A damaged movie through the command-line host's decode loop, its pictures
# and sound handed to memory.
vexa_fuzz_target(host_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_decode_fuzz.cpp
                 ${CMAKE_SOURCE_DIR}/tools/vexahost/decode_loop.cpp
                 LIBS vexa_movie vexa_sound vexa_video vexa_alloc)
target_include_directories(fuzz_host_decode PRIVATE ${CMAKE_SOURCE_DIR}/tools/vexahost)
