# The compressed-sound writer over the sound input.
add_library(vexa_csfile STATIC
  ${CMAKE_CURRENT_LIST_DIR}/csfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csfile_kavrin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csfile_quality.cpp)
target_link_libraries(vexa_csfile PUBLIC vexa_sfile vexa_sound_encoder vexa_util_huff
                                         vexa_util_switch vexa_util_file)
vexa_deliver(qelutil LIBS vexa_csfile)
