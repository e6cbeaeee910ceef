# The compressor and the file writer, with a stand-in for the frame
# compression so the container, queue and rate control are tested alone.
set(MAKE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/make)
add_library(vexa_make_fixture STATIC ${MAKE_TEST_DIR}/make_fixture.cpp ${MAKE_TEST_DIR}/make_split.cpp)
target_link_libraries(vexa_make_fixture PUBLIC vexa_compressor vexa_movie vexa_sound vexa_video
                                               vexa_test_support vexa_alloc_enc)
target_include_directories(vexa_make_fixture PUBLIC ${MAKE_TEST_DIR})
vexa_test(compressor_test THREADED
  SOURCES ${MAKE_TEST_DIR}/split_planes_test.cpp ${MAKE_TEST_DIR}/compressor_test.cpp
          ${MAKE_TEST_DIR}/frame_standin.cpp ${MAKE_TEST_DIR}/standin_plane.cpp
  LIBS vexa_make_fixture vexa_movie vexa_alloc_enc)
# Allocation failures injected into the compressor's and re-muxer's exports.
if(NOT VEXA_WINDOWS)
  vexa_test(make_memory_test
    SOURCES ${MAKE_TEST_DIR}/make_memory_test.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/alloc/failing_new.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/alloc/failing_heap.cpp
    LIBS vexa_compressor vexa_mix vexa_movie vexa_sound vexa_video vexa_alloc_enc)
endif()
