# Arbitrary bytes as a Flic file through the reader; and as frames and
# palettes through the writer, read back and compared.
vexa_fuzz_target(flic SOURCES ${CMAKE_CURRENT_LIST_DIR}/flic_fuzz.cpp LIBS vexa_flic vexa_alloc)
vexa_fuzz_target(flic_round_trip SOURCES ${CMAKE_CURRENT_LIST_DIR}/flic_fuzz.cpp LIBS vexa_flic vexa_alloc)
target_compile_definitions(fuzz_flic_round_trip PRIVATE FLIC_ROUND_TRIP)
