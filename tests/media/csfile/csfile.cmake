vexa_test(media_csfile_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/csfile_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/sfile/sound_files.cpp
  LIBS vexa_csfile vexa_convert_util vexa_alloc)
