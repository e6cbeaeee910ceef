vexa_test(sound_encoder_test SOURCES sound/sound_encoder_test.cpp
          LIBS vexa_sound_encoder vexa_sound vexa_alloc_enc)
