# The whole video encoder (search, allocation, merge and plane writing) on
# kit clips: frames per second by worker count and reconstructions over a
# budget sweep; bench/video_search_run.sh runs it beside the peer codecs.
vexa_bench(video_search SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_search_bench.cpp
           LIBS vexa_video_encoder vexa_video_codec vexa_alloc_enc)
