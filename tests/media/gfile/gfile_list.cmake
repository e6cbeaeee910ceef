vexa_test(media_gfile_list_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_list_test.cpp
          LIBS vexa_media_list vexa_exe_offset vexa_util_file vexa_alloc)
vexa_test(media_gfile_switches_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_switches_test.cpp
          LIBS vexa_gfile vexa_media_list vexa_util_switch vexa_util_file vexa_alloc)
