# The graphics input: the GFile record: open, fetch, pipeline, palettes,
# switches (the list walk it shares with the sound input is vexa_media_list).
set(GFILE_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(vexa_gfile STATIC
  ${GFILE_DIR}/raw_frames.cpp ${GFILE_DIR}/command_line.cpp
  ${GFILE_DIR}/geometry.cpp ${GFILE_DIR}/open.cpp ${GFILE_DIR}/open_kinds.cpp
  ${GFILE_DIR}/readers_linked.cpp ${GFILE_DIR}/close_reset.cpp
  ${GFILE_DIR}/fetch.cpp ${GFILE_DIR}/pipeline.cpp ${GFILE_DIR}/filters.cpp
  ${GFILE_DIR}/dither24.cpp ${GFILE_DIR}/output.cpp ${GFILE_DIR}/palettised.cpp
  ${GFILE_DIR}/best_palette.cpp ${GFILE_DIR}/get.cpp ${GFILE_DIR}/init.cpp)
target_link_libraries(vexa_gfile PUBLIC vexa_media_list vexa_exe_offset vexa_movie_additions
                                        vexa_avi vexa_flic vexa_rla vexa_quicktime vexa_directshow vexa_sfile
                                        vexa_movie vexa_kavrin vexa_still vexa_resample
                                        vexa_palette vexa_util_host vexa_util_switch
                                        vexa_util_file vexa_platform)
vexa_deliver(qelutil LIBS vexa_gfile)
