vexa_test(media_ogfile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ogfile_test.cpp
          LIBS vexa_ogfile vexa_alloc)
if(VEXA_WINDOWS)
  vexa_test(media_ogfile_vfw_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ogfile_vfw_test.cpp
            LIBS vexa_ogfile vexa_alloc)
endif()
