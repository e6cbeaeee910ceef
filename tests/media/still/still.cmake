vexa_test(media_still_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/still_own_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/still_images.cpp
          LIBS vexa_still vexa_alloc)
vexa_test(media_still_forms_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/still_forms_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/still_images.cpp ${CMAKE_CURRENT_LIST_DIR}/cmyk_jpeg.cpp
          ${CMAKE_CURRENT_LIST_DIR}/scans_jpeg.cpp
          LIBS vexa_still vexa_alloc)
target_compile_definitions(media_still_forms_test PRIVATE
  VEXA_STILL_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
if(NOT VEXA_WINDOWS)
  find_package(JPEG REQUIRED)
  find_package(ZLIB REQUIRED)
  target_link_libraries(media_still_forms_test PRIVATE JPEG::JPEG ZLIB::ZLIB)
else()
  # Static, so that the test needs no zlib DLL beside it under wine.
  find_library(VEXA_ZLIB_STATIC NAMES libz.a REQUIRED)
  target_link_libraries(media_still_forms_test PRIVATE ${VEXA_ZLIB_STATIC})
endif()
# Its TIFF files with hostile tile sizes must ask for no large buffer.
if(VEXA_SANITIZE)
  set_property(TEST media_still_forms_test APPEND PROPERTY ENVIRONMENT
               "ASAN_OPTIONS=max_allocation_size_mb=16:allocator_may_return_null=0")
endif()
# Allocation failures injected through a replaced operator new (native).
if(NOT VEXA_WINDOWS)
  vexa_test(media_still_memory_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/still_memory_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/still_images.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/alloc/failing_new.cpp
            LIBS vexa_still vexa_alloc)
endif()
# A hostile file per size field of every kind, through the kit's calls and the
# graphics input: natively under an allocation limit that no buffer the
# stated sizes ask fits.
vexa_test(media_still_hostile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/still_hostile_test.cpp
          LIBS ${GFILE_TEST_LIBS})
if(VEXA_WINDOWS)
  target_link_libraries(media_still_hostile_test PRIVATE psapi)
endif()
if(VEXA_SANITIZE)
  set_property(TEST media_still_hostile_test APPEND PROPERTY ENVIRONMENT
               "ASAN_OPTIONS=max_allocation_size_mb=16:allocator_may_return_null=0")
endif()
# Every coding's valid file at its best ratio, far above the small-picture
# exemption, beside the hostile row its bound refuses (no allocation limit:
# its pictures take tens of MiB).
vexa_test(media_still_best_ratio_test
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/still_best_ratio_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/still_images.cpp
          LIBS ${GFILE_TEST_LIBS})
target_compile_definitions(media_still_best_ratio_test PRIVATE
  VEXA_BEST_RATIO_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/best_ratio")
