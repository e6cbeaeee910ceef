# The still-image kit. BMP, PCX and TGA are our own code on every build.
add_library(vexa_still STATIC
  ${CMAKE_CURRENT_LIST_DIR}/still/image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/still/bmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/still/pcx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/still/tga.cpp
  ${CMAKE_CURRENT_LIST_DIR}/still/kit.cpp)
target_link_libraries(vexa_still PUBLIC vexa_platform)
vexa_deliver(qelutil LIBS vexa_still)
