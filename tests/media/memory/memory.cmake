# Allocation failures injected into the exports (native: operator new and
# the private heap replaced in the test program).
if(NOT VEXA_WINDOWS)
  vexa_test(media_exports_memory_test
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/exports_memory_test.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/alloc/failing_new.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/alloc/failing_heap.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/sfile/sound_files.cpp
            LIBS ${GFILE_TEST_LIBS} vexa_sfile vexa_ogfile vexa_csfile)
endif()
