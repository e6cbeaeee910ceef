# Arbitrary bytes as an RLA file: open and decode the whole image.
vexa_fuzz_target(rla SOURCES ${CMAKE_CURRENT_LIST_DIR}/rla_fuzz.cpp LIBS vexa_rla vexa_alloc)
