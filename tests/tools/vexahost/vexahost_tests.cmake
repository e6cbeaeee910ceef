# The command-line host end to end (it runs the vexahost program).
vexa_test(vexahost_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_test.cpp ${CMAKE_CURRENT_LIST_DIR}/run_program.cpp
  LIBS vexa_make_fixture vexa_movie vexa_alloc_enc)
target_compile_definitions(vexahost_test PRIVATE VEXAHOST_PATH="$<TARGET_FILE:vexahost>")
add_dependencies(vexahost_test vexahost)

# The host's decode loop alone, its outputs in memory.
vexa_test(vexahost_decode_loop_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_decode_loop_test.cpp ${CMAKE_SOURCE_DIR}/tools/vexahost/decode_loop.cpp
  LIBS vexa_make_fixture vexa_movie vexa_sound vexa_alloc_enc)
target_include_directories(vexahost_decode_loop_test PRIVATE ${CMAKE_SOURCE_DIR}/tools/vexahost)

# Each Windows build's host under wine and the native build's host write the
# same file for a video-only clip (the native build must have been built).
if(CMAKE_CROSSCOMPILING)
  add_test(NAME vexahost_same_bytes_as_native
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/same_bytes_check.sh
                   ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh $<TARGET_FILE:vexahost>
                   ${CMAKE_SOURCE_DIR}/build/native/tools/vexahost/vexahost)
  set_tests_properties(vexahost_same_bytes_as_native PROPERTIES SKIP_RETURN_CODE 77)
  vexa_wine_test(vexahost_same_bytes_as_native)
endif()

# The decode command's files on an output that fails as a full disk does.
vexa_test(vexahost_decode_files_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_decode_files_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/host_wav_test.cpp
          ${CMAKE_SOURCE_DIR}/tools/vexahost/decode_files.cpp ${CMAKE_SOURCE_DIR}/tools/vexahost/decode_loop.cpp
          ${CMAKE_SOURCE_DIR}/tools/vexahost/output_file.cpp ${CMAKE_SOURCE_DIR}/tools/vexahost/wav.cpp
  LIBS vexa_make_fixture vexa_movie vexa_sound vexa_alloc_enc)
target_include_directories(vexahost_decode_files_test PRIVATE ${CMAKE_SOURCE_DIR}/tools/vexahost)

# A decode onto a full disk (a small tmpfs; skipped where mounting is refused).
if(CMAKE_CROSSCOMPILING)
  set(full_disk_wine ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh)
else()
  set(full_disk_wine "")
endif()
add_test(NAME vexahost_full_disk
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/full_disk_check.sh $<TARGET_FILE:vexahost>
                 "${full_disk_wine}" $<TARGET_FILE:media_flic_test>
                 $<TARGET_FILE:media_writers_test>)
set_tests_properties(vexahost_full_disk PROPERTIES SKIP_RETURN_CODE 77)
vexa_wine_test(vexahost_full_disk)

# A movie cut short: vexahost decodes its whole frames, the player's open takes it.
vexa_test(vexahost_cut_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_cut_test.cpp ${CMAKE_CURRENT_LIST_DIR}/run_program.cpp
  LIBS vexa_make_fixture vexa_movie vexa_alloc_enc)
target_compile_definitions(vexahost_cut_test PRIVATE VEXAHOST_PATH="$<TARGET_FILE:vexahost>")
add_dependencies(vexahost_cut_test vexahost)

# Every host writer against planted links, linked, private, protected and
# long-named outputs and interrupts (natively as nobody where run as root).
if(CMAKE_CROSSCOMPILING)
  set(writers_wine ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh)
else()
  set(writers_wine "")
endif()
add_test(NAME vexahost_writers
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/writers_check.sh $<TARGET_FILE:vexahost> "${writers_wine}")
vexa_wine_test(vexahost_writers)
