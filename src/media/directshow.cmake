# The DirectShow media reader and its sink filter.
add_library(vexa_directshow STATIC
  ${CMAKE_CURRENT_LIST_DIR}/directshow/ds_video.cpp)
target_link_libraries(vexa_directshow PUBLIC vexa_platform)
vexa_deliver(qelutil LIBS vexa_directshow)
