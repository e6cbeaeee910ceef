# The video encoder's writing side: forward DCT and quantisers (plain and
# SSE2), the coefficient and residue writers, and the plane encoder. The
# constant tables, scans, dequantisation and inverse DCT come from the shared
# codec library vexa_video_codec.
set(VEXA_VIDEO_ENCODER_SSE2 video/kernels/fdct_sse2.cpp video/kernels/block_distance_sse2.cpp)
# The trial kernels' own families: the coefficient bit counter, the run grouper,
# the pattern split, the doubled-block distance, the fill colour and the byte
# sort they share.
set(VEXA_VIDEO_TRIAL_KERNELS video/kernels/run_grouper_plain.cpp video/kernels/doubled_distance_plain.cpp
    video/kernels/fill_colour_plain.cpp video/kernels/pattern_split_plain.cpp video/kernels/byte_sort.cpp)
list(APPEND VEXA_VIDEO_ENCODER_SSE2 video/writing/coef_bits_sse2.cpp video/kernels/run_grouper_sse2.cpp
     video/kernels/pattern_split_sse2.cpp video/kernels/doubled_distance_sse2.cpp
     video/kernels/fill_colour_sse2.cpp)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i.86")
  set_source_files_properties(${VEXA_VIDEO_ENCODER_SSE2} PROPERTIES COMPILE_OPTIONS -msse2)
endif()
add_library(vexa_video_encoder STATIC
  video/kernels/fdct_plain.cpp ${VEXA_VIDEO_ENCODER_SSE2} ${VEXA_VIDEO_TRIAL_KERNELS} video/writing/coef_writer.cpp video/writing/coef_bits.cpp
  video/kernels/block_helpers.cpp video/writing/code_table.cpp video/writing/chunk_writers.cpp video/writing/block_coders.cpp
  video/writing/plane_encoder.cpp
  # The search and rate side: distance kernels, trials, bit allocation
  # and merge, rate models and the frame pipeline.
  video/kernels/block_distance_plain.cpp video/rate/candidate_lists.cpp video/search/block_trials.cpp
  video/search/scaled_trials.cpp video/search/plane_trials.cpp video/rate/bit_allocation.cpp
  video/rate/rate_model.cpp video/rate/plane_entropy.cpp video/writing/plane_write.cpp video/compress_frame.cpp)
target_link_libraries(vexa_video_encoder PUBLIC vexa_video_codec vexa_workers vexa_base vexa_platform)
vexa_deliver(vexamake LIBS vexa_video_encoder vexa_video_codec)
