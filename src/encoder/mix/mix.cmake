# The sound-track re-muxer: an existing Vexa file with its sound tracks
# changed, through the compressor's container and packet writers.
add_library(vexa_mix STATIC mix/mix.cpp mix/mix_input.cpp)
target_link_libraries(vexa_mix PUBLIC vexa_compressor vexa_container)
vexa_deliver(vexamake LIBS vexa_mix)
