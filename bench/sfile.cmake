# Sound input conversion and compressed-sound writer speed.
vexa_bench(sfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/sfile_bench.cpp
           LIBS vexa_csfile vexa_convert_util vexa_test_support vexa_alloc)
