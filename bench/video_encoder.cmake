# The video encoder's writing side: forward DCT, quantisation and bit counting
# of 8x8 blocks, and the plane encoder on recorded block decisions.
vexa_bench(video_encoder SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_encoder_bench.cpp
           LIBS vexa_video_encoder vexa_video_codec vexa_alloc_enc)
