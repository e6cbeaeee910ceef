vexa_test(media_decoder_additions_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/movie_additions_test.cpp
          LIBS vexa_decoder_additions vexa_movie vexa_convert_util vexa_video vexa_alloc)
