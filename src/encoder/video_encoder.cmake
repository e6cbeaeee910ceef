# The video encoder's writing side: forward DCT and quantisers (plain and
# SSE2), the coefficient and residue writers, and the plane encoder. The
# constant tables, scans, dequantisation and inverse DCT come from the shared
# codec library vexa_video_codec.
set(VEXA_VIDEO_ENCODER_SSE2 video/fdct_sse2.cpp video/block_distance_sse2.cpp)
# The trial kernels' own families: the coefficient bit counter, the run grouper,
# the pattern split, the doubled-block distance and the fill colour.
set(VEXA_VIDEO_TRIAL_KERNELS video/run_grouper.cpp video/doubled_distance.cpp video/fill_colour.cpp)
list(APPEND VEXA_VIDEO_ENCODER_SSE2 video/coef_bits_sse2.cpp video/run_grouper_sse2.cpp
     video/pattern_split_sse2.cpp video/doubled_distance_sse2.cpp video/fill_colour_sse2.cpp)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i.86")
  set_source_files_properties(${VEXA_VIDEO_ENCODER_SSE2} PROPERTIES COMPILE_OPTIONS -msse2)
endif()
add_library(vexa_video_encoder STATIC
  video/fdct.cpp ${VEXA_VIDEO_ENCODER_SSE2} ${VEXA_VIDEO_TRIAL_KERNELS} video/coef_writer.cpp video/coef_bits.cpp
  video/block_helpers.cpp video/code_table.cpp video/chunk_writers.cpp video/block_coders.cpp
  video/plane_encoder.cpp
  # The search and rate side: distance kernels, trials, worker pools, bit
  # allocation and merge, rate models and the frame pipeline.
  video/block_distance.cpp video/candidate_lists.cpp video/block_trials.cpp
  video/scaled_trials.cpp video/worker_pool.cpp video/plane_trials.cpp video/bit_allocation.cpp
  video/rate_model.cpp video/plane_entropy.cpp video/plane_write.cpp video/compress_frame.cpp)
target_link_libraries(vexa_video_encoder PUBLIC vexa_video_codec vexa_base vexa_platform)
vexa_deliver(vexamake LIBS vexa_video_encoder vexa_video_codec)
