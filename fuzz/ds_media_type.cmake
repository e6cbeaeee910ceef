# Arbitrary bytes as the media type and first sample the graph hands the
# DirectShow reader: the format readers and the frame copy.
vexa_fuzz_target(ds_media_type SOURCES ${CMAKE_CURRENT_LIST_DIR}/ds_media_type_fuzz.cpp
                 LIBS vexa_directshow vexa_alloc)
# A type describing a 512 MiB frame (the reader's own bound) among the seeds:
# the target keeps to the fuzz limits and allocates nothing near it.
if(VEXA_BUILD_TESTS AND NOT VEXA_FUZZ AND VEXA_SANITIZE)
  add_test(NAME fuzz_ds_media_type_keeps_to_the_fuzz_limits
           COMMAND fuzz_ds_media_type ${CMAKE_SOURCE_DIR}/fuzz/seeds/ds_media_type/frame_512mib)
  set_tests_properties(fuzz_ds_media_type_keeps_to_the_fuzz_limits PROPERTIES
                       ENVIRONMENT "ASAN_OPTIONS=max_allocation_size_mb=64:allocator_may_return_null=0")
endif()
