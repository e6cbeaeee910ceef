vexa_test(media_avi_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/avi_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/avi_clip.cpp ${CMAKE_CURRENT_LIST_DIR}/rle_frame_test.cpp
          LIBS vexa_avi vexa_alloc)
