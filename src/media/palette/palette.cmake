# Colour reduction and palette building, nearest-colour search and remap.
add_library(vexa_palette STATIC
  ${CMAKE_CURRENT_LIST_DIR}/colour_search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/palette_split.cpp
  ${CMAKE_CURRENT_LIST_DIR}/palette_reduce.cpp
  ${CMAKE_CURRENT_LIST_DIR}/palette_match.cpp)
target_link_libraries(vexa_palette PUBLIC vexa_platform)
vexa_deliver(qelutil LIBS vexa_palette)
