# A damaged movie through the sound-track re-muxer to a scratch output: one
# track replaced, one removed, one added.
vexa_fuzz_target(mix_movie SOURCES ${CMAKE_CURRENT_LIST_DIR}/mix_movie_fuzz.cpp
                 LIBS vexa_mix vexa_alloc_enc)
