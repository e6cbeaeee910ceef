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
if(VEXA_SANITIZE)
  set_property(TEST media_hostile_inputs_test APPEND PROPERTY ENVIRONMENT
               "ASAN_OPTIONS=max_allocation_size_mb=256:allocator_may_return_null=0")
endif()
