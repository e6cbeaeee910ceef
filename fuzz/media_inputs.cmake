# Arbitrary bytes as a file of every input kind through the graphics input's
# and the sound input's exported calls, the kind picked by the first byte.
set(VEXA_FUZZ_INPUT_LIBS vexa_gfile vexa_movie_additions vexa_movie vexa_convert_util vexa_video
    vexa_kavrin vexa_util_huff vexa_still vexa_resample vexa_palette vexa_util_host
    vexa_util_switch vexa_util_file vexa_alloc)
vexa_fuzz_target(gfile_inputs SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_inputs_fuzz.cpp
                 LIBS ${VEXA_FUZZ_INPUT_LIBS})
vexa_fuzz_target(sfile_inputs SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_inputs_fuzz.cpp
                 LIBS vexa_sfile ${VEXA_FUZZ_INPUT_LIBS})
target_compile_definitions(fuzz_sfile_inputs PRIVATE SFILE_INPUT)
# The seeds run under an allocation limit natively.
if(VEXA_BUILD_TESTS AND NOT VEXA_FUZZ AND VEXA_SANITIZE AND EXISTS ${CMAKE_SOURCE_DIR}/fuzz/seeds/gfile_inputs)
  set_tests_properties(fuzz_seeds_gfile_inputs fuzz_seeds_sfile_inputs PROPERTIES
                       ENVIRONMENT "ASAN_OPTIONS=max_allocation_size_mb=256:allocator_may_return_null=0")
endif()
# The program that wrote their seeds (run by hand: make_input_seeds <fuzz/seeds folder>).
if(NOT VEXA_FUZZ AND NOT CMAKE_CROSSCOMPILING AND VEXA_BUILD_TESTS)
  add_executable(make_input_seeds ${CMAKE_CURRENT_LIST_DIR}/make_input_seeds.cpp)
  target_link_libraries(make_input_seeds PRIVATE input_kinds_support gfile_test_support ${VEXA_FUZZ_INPUT_LIBS}
                        vexa_test_support vexa_util_huff vexa_util_file vexa_alloc)
endif()
