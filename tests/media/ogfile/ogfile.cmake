vexa_test(media_ogfile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ogfile_test.cpp
          LIBS vexa_ogfile vexa_alloc)
vexa_test(media_ogfile_avi_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ogfile_avi_test.cpp
          LIBS vexa_ogfile vexa_alloc)
# End to end from a Vexa file through the graphics input.
vexa_test(media_ogfile_convert_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ogfile_convert_test.cpp
          LIBS vexa_ogfile ${GFILE_TEST_LIBS})
# Every writer of the utility library against full disks, links and protected
# outputs (the full disks in the folder VEXA_FULL_DISK names; see
# tests/tools/vexahost/full_disk_check.sh).
vexa_test(media_writers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/writers_table_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/sfile/sound_files.cpp
  LIBS vexa_ogfile vexa_csfile vexa_alloc)
