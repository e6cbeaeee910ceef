# Arbitrary bytes through the PNG, JPEG, GIF and TIFF readers (the platform
# libraries and our GIF record walk); seeds are files of our own savers.
vexa_fuzz_target(still_library SOURCES ${CMAKE_CURRENT_LIST_DIR}/still_library_fuzz.cpp LIBS vexa_still vexa_alloc)
