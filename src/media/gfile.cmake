# The graphics input.
#   vexa_gfile_list  list files and numbered sequences (shared with the sound input)
#   vexa_gfile       the GFile record: open, fetch, pipeline, palettes, switches
add_library(vexa_gfile_list STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gfile/list_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gfile/list_next.cpp)
target_link_libraries(vexa_gfile_list PUBLIC vexa_util_switch vexa_util_file vexa_platform)
vexa_deliver(qelutil LIBS vexa_gfile_list)

add_library(vexa_gfile STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gfile/raw_frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gfile/command_line.cpp)
target_link_libraries(vexa_gfile PUBLIC vexa_gfile_list vexa_exe_offset vexa_util_switch
                                        vexa_util_file vexa_platform)
vexa_deliver(qelutil LIBS vexa_gfile)
