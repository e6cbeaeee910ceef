# Allocation failures injected into the exports (native: operator new and
# the private heap replaced in the test program).
if(NOT VEXA_WINDOWS)
  vexa_test(media_exports_memory_test
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/exports_memory_test.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/alloc/failing_new.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/alloc/failing_heap.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/quicktime/qt_fake_toolbox.cpp
            LIBS input_kinds_support ${GFILE_TEST_LIBS} vexa_sfile vexa_ogfile vexa_csfile vexa_flic
                 vexa_quicktime vexa_util_huff vexa_util_file vexa_alloc)
endif()
# The families of exports added to the table, on their own as well.
if(NOT VEXA_WINDOWS)
  add_test(NAME media_exports_memory_test_families COMMAND media_exports_memory_test)
  set_tests_properties(media_exports_memory_test_families PROPERTIES
    ENVIRONMENT "GTEST_FILTER=-*EveryFailedAllocationGivesAFailureOrWholeData;GTEST_OUTPUT=xml:${CMAKE_BINARY_DIR}/test-reports/media_exports_memory_test_families.xml"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
