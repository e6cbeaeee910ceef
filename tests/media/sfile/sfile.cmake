vexa_test(media_sfile_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sfile_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_files.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/avi/avi_clip.cpp
  LIBS vexa_sfile vexa_sound_movie_support vexa_util_huff vexa_convert_util vexa_alloc)
# The Kavrin writer of the test support codes with the Huffman encoder.
target_link_libraries(media_sfile_test PRIVATE vexa_util_huff)
# The sound input over the QuickTime and DirectShow readers with their fakes.
vexa_test(media_sfile_platform_test THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sfile_platform_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_files.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/quicktime/qt_fake_toolbox.cpp ${CMAKE_CURRENT_SOURCE_DIR}/directshow/ds_fake_graph.cpp
  LIBS vexa_sfile vexa_quicktime vexa_directshow vexa_alloc)
# AVI sound through the layer's default back-end (the platform's AVIFile on
# Windows), from files of the output writer and of the test-side clip writer.
vexa_test(media_sfile_avi_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sfile_avi_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_files.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/avi/avi_clip.cpp
  LIBS vexa_sfile vexa_ogfile vexa_alloc)
