vexa_bench(movie SOURCES ${CMAKE_CURRENT_LIST_DIR}/movie_bench.cpp LIBS vexa_movie vexa_alloc vexa_test_support)
