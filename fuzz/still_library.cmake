# Arbitrary bytes through the PNG, JPEG, GIF and TIFF readers (the platform
# libraries and our GIF record walk); seeds are files of our own savers, and
# TIFF files whose tiles claim sizes far past their 12 x 10 picture.
vexa_fuzz_target(still_library SOURCES ${CMAKE_CURRENT_LIST_DIR}/still_library_fuzz.cpp LIBS vexa_still vexa_alloc)
# The seeds run under an allocation limit: no reader asks for a buffer that
# the fuzz limits do not need.
if(VEXA_BUILD_TESTS AND NOT VEXA_FUZZ AND VEXA_SANITIZE)
  set_tests_properties(fuzz_seeds_still_library PROPERTIES
                       ENVIRONMENT "ASAN_OPTIONS=max_allocation_size_mb=64:allocator_may_return_null=0")
endif()
