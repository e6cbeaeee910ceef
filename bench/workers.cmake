# The encoder's worker pool: passes of small items, plain and staged.
vexa_bench(workers SOURCES ${CMAKE_CURRENT_LIST_DIR}/workers_bench.cpp
           LIBS vexa_workers vexa_alloc_enc)
