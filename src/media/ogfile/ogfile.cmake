# The output writer: Flic, AVI and numbered stills with sound.
add_library(vexa_ogfile STATIC
  ${CMAKE_CURRENT_LIST_DIR}/naming.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pacing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backends.cpp
  ${CMAKE_CURRENT_LIST_DIR}/writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/create.cpp
  ${CMAKE_CURRENT_LIST_DIR}/put.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/close.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avi_binding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flic_binding.cpp)
target_link_libraries(vexa_ogfile PUBLIC vexa_avi vexa_flic vexa_still vexa_util_host
                                         vexa_util_texts vexa_platform)
vexa_deliver(qelutil LIBS vexa_ogfile)
