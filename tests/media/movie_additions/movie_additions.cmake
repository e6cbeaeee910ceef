vexa_test(media_movie_additions_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/movie_additions_test.cpp ${CMAKE_CURRENT_LIST_DIR}/audio_track_test.cpp
  LIBS vexa_movie_additions vexa_movie vexa_convert_util vexa_video vexa_alloc)
