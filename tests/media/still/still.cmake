vexa_test(media_still_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/still_own_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/still_images.cpp
          LIBS vexa_still vexa_alloc)
