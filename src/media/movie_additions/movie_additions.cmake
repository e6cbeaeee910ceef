# The utility library's additions to the decoder library's movie: whole-frame
# copy, key-frame search, seek, and the per-track sound the sound input reads.
add_library(vexa_movie_additions STATIC
  ${CMAKE_CURRENT_LIST_DIR}/copy_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seek_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_track.cpp)
target_link_libraries(vexa_movie_additions PUBLIC vexa_movie vexa_platform)
vexa_deliver(qelutil LIBS vexa_movie_additions)
