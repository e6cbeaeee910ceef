vexa_test(media_rla_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/rla_test.cpp LIBS vexa_rla vexa_alloc)
