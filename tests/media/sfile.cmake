vexa_test(media_sfile_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sfile_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_files.cpp
          ${CMAKE_CURRENT_LIST_DIR}/audio_track_test.cpp ${CMAKE_CURRENT_LIST_DIR}/avi_clip.cpp
  LIBS vexa_sfile vexa_sound_movie_support vexa_util_huff vexa_convert_util vexa_alloc)
# The Kavrin writer of the test support codes with the Huffman encoder.
target_link_libraries(media_sfile_test PRIVATE vexa_util_huff)
