# Arbitrary bytes decoded as one video frame, twice, at one of a few picture sizes.
vexa_fuzz_target(video_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_frame_fuzz.cpp LIBS vexa_video)
