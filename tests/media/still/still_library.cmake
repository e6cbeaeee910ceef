vexa_test(media_still_library_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/still_library_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/still_images.cpp
          LIBS vexa_still vexa_alloc)
target_compile_definitions(media_still_library_test PRIVATE
  VEXA_STILL_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
# Writes tests/media/still/fixtures/<native|wic> (run by hand with each build).
add_executable(make_still_fixtures ${CMAKE_CURRENT_LIST_DIR}/make_still_fixtures.cpp
               ${CMAKE_CURRENT_LIST_DIR}/still_images.cpp ${CMAKE_CURRENT_LIST_DIR}/cmyk_jpeg.cpp
               ${CMAKE_CURRENT_LIST_DIR}/scans_jpeg.cpp)
target_link_libraries(make_still_fixtures PRIVATE vexa_still vexa_alloc)
if(NOT VEXA_WINDOWS)
  find_package(JPEG REQUIRED)
  target_link_libraries(make_still_fixtures PRIVATE JPEG::JPEG)
endif()
