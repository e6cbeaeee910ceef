# The worker pool alone: every item once, kept and made threads, staged passes.
vexa_test(worker_pool_test THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/workers/worker_pool_test.cpp
  LIBS vexa_workers vexa_alloc_enc)
