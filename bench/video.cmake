# Decode speed of the video planes on assembled movie-like content.
vexa_bench(video SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_bench.cpp LIBS vexa_video vexa_test_support)
