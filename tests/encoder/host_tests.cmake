# The command-line host end to end (it runs the vexahost program).
vexa_test(vexahost_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/make/host_test.cpp ${CMAKE_CURRENT_LIST_DIR}/make/run_program.cpp
  LIBS vexa_make_fixture vexa_movie vexa_alloc_enc)
target_compile_definitions(vexahost_test PRIVATE VEXAHOST_PATH="$<TARGET_FILE:vexahost>")
add_dependencies(vexahost_test vexahost)

# The host's decode loop alone, its outputs in memory.
vexa_test(vexahost_decode_loop_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/make/host_decode_loop_test.cpp ${CMAKE_SOURCE_DIR}/tools/vexahost/decode_loop.cpp
  LIBS vexa_make_fixture vexa_movie vexa_sound vexa_alloc_enc)
target_include_directories(vexahost_decode_loop_test PRIVATE ${CMAKE_SOURCE_DIR}/tools/vexahost)

# The Windows build's host under wine and the native build's host write the
# same file for a video-only clip (the native build must have been built).
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  add_test(NAME vexahost_same_bytes_as_native
           COMMAND bash ${CMAKE_SOURCE_DIR}/tools/vexahost/same_bytes_check.sh
                   ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh $<TARGET_FILE:vexahost>
                   ${CMAKE_SOURCE_DIR}/build/native/tools/vexahost/vexahost)
  set_tests_properties(vexahost_same_bytes_as_native PROPERTIES SKIP_RETURN_CODE 77)
endif()
