# The sound input (SFile).
add_library(vexa_sfile STATIC
  ${CMAKE_CURRENT_LIST_DIR}/wave_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sfile_open.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sfile_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sfile_convert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sfile_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sfile_command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exe_movie.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_sources.cpp)
target_link_libraries(vexa_sfile PUBLIC vexa_avi vexa_quicktime vexa_directshow vexa_media_list vexa_exe_offset vexa_movie_additions vexa_movie vexa_kavrin vexa_util_host vexa_util_texts
                                        vexa_util_file vexa_platform)
vexa_deliver(qelutil LIBS vexa_sfile)
