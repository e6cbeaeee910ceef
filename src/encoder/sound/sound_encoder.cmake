# The sound encoder, built into both the encoder library and the utility
# library (the compressed-sound writer). The allocator build is the
# deliverable's.
add_library(vexa_sound_encoder STATIC sound/sound_encoder.cpp sound/sound_psychoacoustic.cpp)
target_link_libraries(vexa_sound_encoder PUBLIC vexa_sound_format vexa_transform vexa_base)
vexa_deliver(vexamake LIBS vexa_sound_encoder vexa_sound_format vexa_transform)
vexa_deliver(qelutil LIBS vexa_sound_encoder vexa_sound_format vexa_transform)
