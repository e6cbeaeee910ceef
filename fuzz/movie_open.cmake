vexa_fuzz_target(movie_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/movie_open.cpp LIBS vexa_movie vexa_alloc)
