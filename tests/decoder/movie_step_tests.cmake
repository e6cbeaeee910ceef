vexa_test(movie_step_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/movie_step_test.cpp
  LIBS vexa_movie vexa_convert vexa_video vexa_alloc)
