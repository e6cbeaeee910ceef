vexa_test(media_resample_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/resample_test.cpp
          LIBS vexa_resample vexa_alloc)
