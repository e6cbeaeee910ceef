vexa_bench(sound SOURCES sound_bench.cpp LIBS vexa_sound vexa_sound_encoder vexa_alloc)
