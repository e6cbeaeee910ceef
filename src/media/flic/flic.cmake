# The Flic reader and writer.
add_library(vexa_flic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/flic_decode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flic_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flic_encode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flic_write.cpp)
target_link_libraries(vexa_flic PUBLIC vexa_util_file vexa_util_texts vexa_platform)
vexa_deliver(qelutil LIBS vexa_flic)
