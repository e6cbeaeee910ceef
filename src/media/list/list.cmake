# List files and numbered sequences: the walk that the graphics and sound
# inputs both use, so neither includes the other for it.
add_library(vexa_media_list STATIC
  ${CMAKE_CURRENT_LIST_DIR}/list_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_next.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_work.cpp)
target_link_libraries(vexa_media_list PUBLIC vexa_util_switch vexa_util_file vexa_platform)
vexa_deliver(qelutil LIBS vexa_media_list)
