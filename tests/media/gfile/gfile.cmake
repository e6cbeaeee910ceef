add_library(gfile_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/gfile_test_support.cpp)
target_link_libraries(gfile_test_support PUBLIC vexa_gfile vexa_test_support vexa_util_huff vexa_util_file vexa_alloc)
set(GFILE_TEST_LIBS gfile_test_support vexa_gfile vexa_movie_additions vexa_movie
    vexa_convert_util vexa_video vexa_kavrin vexa_util_huff vexa_still vexa_resample vexa_palette vexa_util_host
    vexa_util_switch vexa_util_file vexa_alloc)
vexa_test(media_gfile_open_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_open_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/avi/avi_clip.cpp LIBS ${GFILE_TEST_LIBS})
vexa_test(media_gfile_get_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_get_test.cpp
          LIBS ${GFILE_TEST_LIBS})
# The Kavrin writer of the test support needs the Huffman encoder after it.
target_link_libraries(media_gfile_open_test PRIVATE vexa_util_huff vexa_util_file vexa_alloc)
vexa_test(media_gfile_flic_rla_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_flic_rla_test.cpp
          LIBS ${GFILE_TEST_LIBS} vexa_flic vexa_rla)
vexa_test(media_gfile_broken_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_broken_test.cpp
          LIBS ${GFILE_TEST_LIBS} vexa_flic vexa_rla vexa_sfile vexa_sound_movie_support)
target_link_libraries(media_gfile_broken_test PRIVATE vexa_util_huff vexa_util_file vexa_alloc)
# Lists of both inputs that repeat, nest and name files over again.
vexa_test(media_list_work_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_work_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/sfile/sound_files.cpp LIBS ${GFILE_TEST_LIBS} vexa_sfile)
vexa_test(media_gfile_broken_avi_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_broken_avi_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/avi/avi_clip.cpp ${CMAKE_CURRENT_SOURCE_DIR}/sfile/sound_files.cpp
          LIBS ${GFILE_TEST_LIBS} vexa_ogfile vexa_sfile vexa_directshow)
