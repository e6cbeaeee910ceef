# Arbitrary bytes through the sound decoder; seeds are frames of our encoder.
vexa_fuzz_target(sound_decoder SOURCES sound_decoder_fuzz.cpp LIBS vexa_sound vexa_alloc)
# The program that wrote the seeds (run by hand: make_sound_decoder_seeds <folder>).
if(NOT VEXA_FUZZ AND NOT CMAKE_CROSSCOMPILING)
  add_executable(make_sound_decoder_seeds make_sound_decoder_seeds.cpp)
  target_link_libraries(make_sound_decoder_seeds PRIVATE vexa_sound_encoder vexa_alloc_enc)
endif()
