vexa_bench(gfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfile_bench.cpp
           LIBS vexa_gfile vexa_movie_additions vexa_movie vexa_convert_util vexa_video
                vexa_kavrin vexa_still vexa_resample vexa_palette vexa_util_host vexa_util_switch
                vexa_util_file vexa_alloc)
