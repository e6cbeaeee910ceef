# Video decoder tests. The plane assembler of tests/support codes with the
# shared tables, so the support library links them.
target_link_libraries(vexa_test_support PUBLIC vexa_video_codec)
vexa_test(video_decoder_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/video_tables_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/video_reader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/video_coeffs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/idct_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/video_plane_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/video_frame_test.cpp
  LIBS vexa_video vexa_alloc)
# Writes the fuzz seeds of fuzz/seeds/video_frame (run by hand: video_seed_writer <folder>).
add_executable(video_seed_writer ${CMAKE_CURRENT_LIST_DIR}/video_seed_writer.cpp)
target_link_libraries(video_seed_writer PRIVATE vexa_test_support vexa_video vexa_alloc)
