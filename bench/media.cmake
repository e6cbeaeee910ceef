vexa_bench(media SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_bench.cpp
           LIBS vexa_resample vexa_palette vexa_alloc)
