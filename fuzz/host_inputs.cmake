# The command-line host's readers of outside files: Y4M, BMP folders, raw
# BGRA and WAV.
vexa_fuzz_target(host_inputs SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_inputs_fuzz.cpp
                 ${CMAKE_SOURCE_DIR}/tools/vexahost/picture_source.cpp ${CMAKE_SOURCE_DIR}/tools/vexahost/wav.cpp
                 LIBS)
target_include_directories(fuzz_host_inputs PRIVATE ${CMAKE_SOURCE_DIR}/tools/vexahost)
