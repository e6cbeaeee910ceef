# The still-image kit. BMP, PCX and TGA are our own code on every build.
add_library(vexa_still STATIC
  ${CMAKE_CURRENT_LIST_DIR}/image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tga.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tiff_blocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/still_bytes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gif_header.cpp)
target_link_libraries(vexa_still PUBLIC vexa_platform)
# PNG, JPEG, GIF and TIFF: the platform's codecs on Windows, the libraries natively.
if(VEXA_WINDOWS)
  target_sources(vexa_still PRIVATE ${CMAKE_CURRENT_LIST_DIR}/codecs_wic.cpp)
  target_link_libraries(vexa_still PUBLIC windowscodecs ole32 uuid)
else()
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(GIF REQUIRED)
  find_package(TIFF REQUIRED)
  target_sources(vexa_still PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/png_native.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jpeg_native.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gif_native.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tiff_native.cpp)
  target_link_libraries(vexa_still PUBLIC PNG::PNG JPEG::JPEG GIF::GIF TIFF::TIFF)
endif()
vexa_deliver(qelutil LIBS vexa_still)
