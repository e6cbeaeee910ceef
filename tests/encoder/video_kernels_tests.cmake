# The video encoder's vector kernels against their plain references.
vexa_test(video_kernels_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/video/kernels/video_kernels_test.cpp ${CMAKE_CURRENT_LIST_DIR}/video/kernels/byte_sort_test.cpp
  LIBS vexa_video_encoder vexa_video_codec vexa_alloc_enc)
