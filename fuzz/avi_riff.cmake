# Arbitrary bytes as an AVI file through our own RIFF reader: every stream,
# frames and sound.
vexa_fuzz_target(avi_riff SOURCES ${CMAKE_CURRENT_LIST_DIR}/avi_riff_fuzz.cpp LIBS vexa_avi vexa_alloc)
# The program that wrote the seeds of the flic, rla and avi_riff targets (run
# by hand: make_format_seeds <fuzz/seeds folder>).
if(NOT VEXA_FUZZ AND NOT CMAKE_CROSSCOMPILING AND VEXA_BUILD_TESTS)
  add_executable(make_format_seeds ${CMAKE_CURRENT_LIST_DIR}/make_format_seeds.cpp
                 ${CMAKE_SOURCE_DIR}/tests/media/avi/avi_clip.cpp)
  target_include_directories(make_format_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests/media/avi)
  target_link_libraries(make_format_seeds PRIVATE vexa_flic vexa_rla vexa_avi vexa_test_support vexa_alloc)
endif()
# Arbitrary bytes as a run-length coded frame through the check the Windows
# builds make before the platform's decompressor sees a frame.
vexa_fuzz_target(rle_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/rle_frame_fuzz.cpp LIBS vexa_avi vexa_alloc)
