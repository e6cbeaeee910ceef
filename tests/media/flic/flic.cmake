vexa_test(media_flic_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/flic_read_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/flic_write_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/flic_builder.cpp
          LIBS vexa_flic vexa_alloc)
