# The output writer: Flic, AVI and numbered stills with sound.
add_library(vexa_ogfile STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ogfile/naming.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ogfile/pacing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ogfile/frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ogfile/backends.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ogfile/writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ogfile/create.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ogfile/put.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ogfile/sound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ogfile/close.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ogfile/avi_binding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ogfile/flic_binding.cpp)
target_link_libraries(vexa_ogfile PUBLIC vexa_avi vexa_flic vexa_still vexa_util_host
                                         vexa_util_player vexa_platform)
vexa_deliver(qelutil LIBS vexa_ogfile)
