vexa_test(media_palette_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/palette_test.cpp
          LIBS vexa_palette vexa_alloc)
