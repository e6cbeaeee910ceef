vexa_bench(utility SOURCES ${CMAKE_CURRENT_LIST_DIR}/utility_bench.cpp
           LIBS vexa_util_file vexa_util_huff vexa_alloc)
