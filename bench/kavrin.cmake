# Older-format decode speed on writer-made clips.
vexa_bench(kavrin SOURCES ${CMAKE_CURRENT_LIST_DIR}/kavrin_bench.cpp
           LIBS vexa_kavrin vexa_test_support vexa_util_huff vexa_util_file vexa_alloc)
