# The AVI layer: our own RIFF reader and writer on every build, the platform's
# AVIFile behind the same calls on Windows.
add_library(vexa_avi STATIC
  ${CMAKE_CURRENT_LIST_DIR}/avi_layer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/riff_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/riff_write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/riff_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rle_frame.cpp)
target_link_libraries(vexa_avi PUBLIC vexa_platform)
if(VEXA_WINDOWS)
  target_sources(vexa_avi PRIVATE ${CMAKE_CURRENT_LIST_DIR}/system_avifile_win32.cpp)
  target_link_libraries(vexa_avi PUBLIC avifil32)
else()
  target_sources(vexa_avi PRIVATE ${CMAKE_CURRENT_LIST_DIR}/system_none.cpp)
endif()
vexa_deliver(qelutil LIBS vexa_avi)
