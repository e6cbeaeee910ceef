# The video encoder's search and rate side: trials, lists, allocation and
# merge, rate models, and the frame pipeline against our decoder.
set(VEXA_VIDEO_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/video)
set(VEXA_SEARCH_TEST_DIR ${VEXA_VIDEO_TEST_DIR}/search)
vexa_test(video_search_test
  SOURCES ${VEXA_SEARCH_TEST_DIR}/block_trials_test.cpp ${VEXA_VIDEO_TEST_DIR}/rate/candidate_lists_test.cpp
          ${VEXA_VIDEO_TEST_DIR}/rate/allocation_test.cpp ${VEXA_VIDEO_TEST_DIR}/rate/rate_model_test.cpp
          ${VEXA_VIDEO_TEST_DIR}/rate/plane_entropy_test.cpp
  LIBS vexa_video_encoder vexa_alloc_enc)
# The frame pipeline runs the worker pools: also under the thread sanitizer.
vexa_test(video_frame_test THREADED
  SOURCES ${VEXA_VIDEO_TEST_DIR}/compress_frame_test.cpp ${VEXA_VIDEO_TEST_DIR}/plane_decode.cpp
  LIBS vexa_video_encoder vexa_video vexa_alloc_enc)
target_include_directories(video_frame_test PRIVATE ${VEXA_VIDEO_TEST_DIR})
