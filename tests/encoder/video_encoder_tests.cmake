# The video encoder's writing side against the decoder's readers.
vexa_test(video_encoder_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/video/kernels/fdct_test.cpp ${CMAKE_CURRENT_LIST_DIR}/video/writing/coef_writer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/video/writing/value_streams_test.cpp ${CMAKE_CURRENT_LIST_DIR}/video/writing/block_coders_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/video/writing/plane_encoder_test.cpp
  LIBS vexa_video_encoder vexa_video vexa_alloc_enc)
