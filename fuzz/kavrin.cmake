# Arbitrary bytes as a Kavrin stream: open, every frame, every track, looping.
vexa_fuzz_target(kavrin SOURCES ${CMAKE_CURRENT_LIST_DIR}/kavrin_fuzz.cpp LIBS vexa_kavrin vexa_alloc)
