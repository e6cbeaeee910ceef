# A small valid file of each input kind (also the seeds of the input fuzz
# targets), and hostile files of every kind through the graphics and sound
# inputs' exported calls: natively no allocation may pass 256 MiB; under wine
# the test reads the process's peak commit.
add_library(input_kinds_support STATIC ${CMAKE_CURRENT_LIST_DIR}/input_kinds.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/sfile/sound_files.cpp ${CMAKE_CURRENT_SOURCE_DIR}/avi/avi_clip.cpp)
target_include_directories(input_kinds_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}
                           ${CMAKE_CURRENT_SOURCE_DIR}/sfile ${CMAKE_CURRENT_SOURCE_DIR}/avi)
target_link_libraries(input_kinds_support PUBLIC gfile_test_support vexa_sound_movie_support vexa_flic
                      vexa_avi vexa_test_support vexa_util_huff vexa_util_file vexa_alloc)
vexa_test(media_hostile_inputs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_inputs_test.cpp
  LIBS input_kinds_support ${GFILE_TEST_LIBS} vexa_sfile vexa_flic vexa_util_huff vexa_util_file
       vexa_alloc)
# The Kavrin writer of the test support codes with the Huffman encoder.
target_link_libraries(media_hostile_inputs_test PRIVATE vexa_util_huff vexa_util_file vexa_alloc)
if(VEXA_WINDOWS)
  target_link_libraries(media_hostile_inputs_test PRIVATE psapi)
endif()
# Four ctest entries of kinds and one of whole files, which run side by side.
set(_groups "Vexa" "Vexaheaderalone:*Vexainaprogram" "Kavrin:*Flic" "AVI:*WAV:*rawframes" "Files*")
set(_suffixes "" "_header_program" "_kavrin_flic" "_avi_wav_raw" "_files")
foreach(_i RANGE 4)
  list(GET _groups ${_i} _filter)
  list(GET _suffixes ${_i} _suffix)
  set(_test media_hostile_inputs_test${_suffix})
  if(_i GREATER 0)
    add_test(NAME ${_test} COMMAND media_hostile_inputs_test)
    set(_report "${CMAKE_BINARY_DIR}/test-reports/${_test}.xml")
    if(CMAKE_CROSSCOMPILING)
      set(_report "Z:${_report}")
    endif()
    set_tests_properties(${_test} PROPERTIES ENVIRONMENT "GTEST_OUTPUT=xml:${_report}"
                         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    vexa_wine_test(${_test})
  endif()
  set_property(TEST ${_test} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=*/${_filter}")
  if(VEXA_SANITIZE)
    set_property(TEST ${_test} APPEND PROPERTY ENVIRONMENT
                 "ASAN_OPTIONS=max_allocation_size_mb=256:allocator_may_return_null=0")
  endif()
endforeach()
# A measuring program for the Windows builds, run by hand under wine: what
# repeated cycles through the DirectShow probe add to the process.
if(VEXA_WINDOWS)
  add_executable(probe_cycles ${CMAKE_CURRENT_LIST_DIR}/probe_cycles.cpp)
  target_link_libraries(probe_cycles PRIVATE input_kinds_support ${GFILE_TEST_LIBS} vexa_sfile
                        vexa_flic vexa_util_huff vexa_util_file vexa_alloc psapi)
  # The Kavrin writer of the test support codes with the Huffman encoder.
  target_link_libraries(probe_cycles PRIVATE vexa_test_support vexa_util_huff vexa_util_file vexa_alloc)
endif()
