# The utility library's additions to the decoder library: whole-frame copy,
# key-frame search and seek.
add_library(vexa_decoder_additions STATIC
  ${CMAKE_CURRENT_LIST_DIR}/decoder_additions/copy_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder_additions/key_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder_additions/seek_frame.cpp)
target_link_libraries(vexa_decoder_additions PUBLIC vexa_movie vexa_platform)
vexa_deliver(qelutil LIBS vexa_decoder_additions)
