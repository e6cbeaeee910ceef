# The sound-track re-muxer over files made by the compressor.
vexa_test(mix_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mix/mix_test.cpp
          LIBS vexa_mix vexa_make_fixture vexa_alloc_enc)
target_include_directories(mix_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/make)
