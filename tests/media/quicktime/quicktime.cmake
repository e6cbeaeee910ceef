vexa_test(media_quicktime_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/quicktime_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/qt_fake_toolbox.cpp
          LIBS vexa_quicktime vexa_alloc)
