# The RLA reader.
add_library(vexa_rla STATIC
  ${CMAKE_CURRENT_LIST_DIR}/rla_open.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rla_read.cpp)
target_link_libraries(vexa_rla PUBLIC vexa_util_file vexa_base vexa_platform)
vexa_deliver(qelutil LIBS vexa_rla)
