# The utility library's additions to the decoder library: whole-frame copy,
# key-frame search and seek.
add_library(vexa_decoder_additions STATIC
  ${CMAKE_CURRENT_LIST_DIR}/copy_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seek_frame.cpp)
target_link_libraries(vexa_decoder_additions PUBLIC vexa_movie vexa_platform)
vexa_deliver(qelutil LIBS vexa_decoder_additions)
