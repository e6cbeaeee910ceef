# The sound codec's shared half: the float transforms (shared with the sound
# encoder), the frame format and the sound decoder. The allocator build is
# chosen by whoever links them.
add_library(vexa_transform STATIC sound_transform.cpp)

add_library(vexa_sound_format STATIC sound_format.cpp)

add_library(vexa_sound STATIC sound_decoder.cpp)
target_link_libraries(vexa_sound PUBLIC vexa_sound_format vexa_transform vexa_base)

vexa_deliver(qelutil LIBS vexa_transform vexa_sound_format vexa_sound)
vexa_deliver(vexamake LIBS vexa_transform)
