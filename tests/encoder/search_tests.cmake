# The video encoder's search and rate side: trials, lists, allocation and
# merge, rate models, and the frame pipeline against our decoder.
set(VEXA_SEARCH_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/search)
vexa_test(video_search_test THREADED
  SOURCES ${VEXA_SEARCH_TEST_DIR}/compress_frame_test.cpp ${VEXA_SEARCH_TEST_DIR}/plane_decode.cpp
  LIBS vexa_video_encoder vexa_video vexa_alloc_enc)
target_include_directories(video_search_test PRIVATE ${VEXA_SEARCH_TEST_DIR})
