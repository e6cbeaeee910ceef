# The QuickTime readers (exports of the utility library).
add_library(vexa_quicktime STATIC
  ${CMAKE_CURRENT_LIST_DIR}/quicktime/qt_video.cpp)
target_link_libraries(vexa_quicktime PUBLIC vexa_platform)
vexa_deliver(qelutil LIBS vexa_quicktime)
