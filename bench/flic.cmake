vexa_bench(flic SOURCES ${CMAKE_CURRENT_LIST_DIR}/flic_bench.cpp LIBS vexa_flic vexa_alloc)
