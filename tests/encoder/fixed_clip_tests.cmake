# The whole compressor's bytes on a fixed clip, for several worker counts and
# both kernel choices, held to a recorded hash.
vexa_test(fixed_clip_bytes_test THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/make/fixed_clip_bytes_test.cpp
  LIBS vexa_make_fixture vexa_movie vexa_alloc_enc)
