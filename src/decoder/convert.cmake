# The copy to pixels, its row converters and the changed-area rectangles.
# The SSE2 files alone are compiled with -msse2 (the i686 build uses SSE2
# nowhere else); the enabled feature word chooses them at run time.
set(VEXA_CONVERT_SSE2
  convert_rgb32_sse2.cpp convert_rgb16_sse2.cpp convert_palette8_sse2.cpp
  convert_yuv422_sse2.cpp)
set_source_files_properties(${VEXA_CONVERT_SSE2} PROPERTIES COMPILE_OPTIONS -msse2)
add_library(vexa_convert_common OBJECT
  convert_tables.cpp convert_select.cpp
  convert_rgb32_plain.cpp convert_rgb16_plain.cpp convert_palette8_plain.cpp
  convert_yuv422_plain.cpp convert_yuv420.cpp ${VEXA_CONVERT_SSE2}
  copy_pixels.cpp changed_rects.cpp)
target_link_libraries(vexa_convert_common PUBLIC vexa_base)

# The player's build: every pixel format.
add_library(vexa_convert STATIC $<TARGET_OBJECTS:vexa_convert_common> convert_list_player.cpp)
target_link_libraries(vexa_convert PUBLIC vexa_base)
vexa_deliver(vexaplay LIBS vexa_convert)

# The utility library's build: the same code, a selector list of the 32-bit
# formats only.
add_library(vexa_convert_util STATIC $<TARGET_OBJECTS:vexa_convert_common> convert_list_util.cpp)
target_link_libraries(vexa_convert_util PUBLIC vexa_base)
vexa_deliver(qelutil LIBS vexa_convert_util)
