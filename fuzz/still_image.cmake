# Arbitrary bytes through the BMP, PCX and TGA decoders, with a round trip of
# whatever decodes; seeds are files of our own savers.
vexa_fuzz_target(still_image SOURCES ${CMAKE_CURRENT_LIST_DIR}/still_image_fuzz.cpp LIBS vexa_still vexa_alloc)
# The program that wrote the seeds (run by hand: make_still_image_seeds <folder>).
if(NOT VEXA_FUZZ AND NOT CMAKE_CROSSCOMPILING)
  add_executable(make_still_image_seeds ${CMAKE_CURRENT_LIST_DIR}/make_still_image_seeds.cpp)
  target_link_libraries(make_still_image_seeds PRIVATE vexa_still vexa_alloc)
endif()
