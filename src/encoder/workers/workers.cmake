# The worker pool: passes of independent items over threads, kept from pass to
# pass by their owner. The frame pipeline's trials and the compressor's
# look-ahead run on it.
add_library(vexa_workers STATIC workers/worker_pool.cpp)
target_link_libraries(vexa_workers PUBLIC vexa_platform)
vexa_deliver(vexamake LIBS vexa_workers)
