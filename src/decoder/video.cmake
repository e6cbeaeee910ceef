# The video decoder. vexa_video_codec holds what the encoder shares: constant
# tables, quantiser tables, the inverse DCT and the coefficient and residue
# readers. vexa_video adds the bundle readers, the plane decoder and the frame
# driver.
add_library(vexa_video_codec STATIC
  ${CMAKE_CURRENT_LIST_DIR}/video_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_quant.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idct_sse2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_coeffs.cpp)
target_link_libraries(vexa_video_codec PUBLIC vexa_base)

add_library(vexa_video STATIC
  ${CMAKE_CURRENT_LIST_DIR}/video_bundles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_plane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_frame.cpp)
target_link_libraries(vexa_video PUBLIC vexa_video_codec vexa_base)
# The player and the utility library decode video; the encoder library holds
# the shared codec parts (its reconstruction uses the inverse DCT and the
# residue reader).
vexa_deliver(qelutil LIBS vexa_video vexa_video_codec)
vexa_deliver(vexaplay LIBS vexa_video vexa_video_codec)
vexa_deliver(vexamake LIBS vexa_video_codec)
# The SSE2 forms are chosen at run time; the i686 build needs the flag for that file alone.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i.86")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/idct_sse2.cpp PROPERTIES COMPILE_OPTIONS -msse2)
endif()
