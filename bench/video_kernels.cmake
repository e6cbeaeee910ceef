# The video encoder's trial kernels, plain against SSE2: coefficient bits,
# quantiser, inverse DCT, pattern split, the run candidates' ladder, the fill
# colour and the motion search's row sums.
vexa_bench(video_kernels SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_kernels_bench.cpp
           LIBS vexa_video_encoder vexa_video_codec vexa_alloc_enc)
