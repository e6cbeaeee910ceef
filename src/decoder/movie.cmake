# The movie: container, file input and read-ahead, service threads, open,
# frame reading and close, and the playback cycle with its statistics. The
# deliverables choose the allocator build and the row-converter build that
# the copy to pixels (movie_copy.cpp) uses.
add_library(vexa_movie STATIC
  vexa_file_format.cpp index_scan.cpp index_scan_sse2.cpp service_threads.cpp file_input.cpp
  movie_settings.cpp movie_sound_seam.cpp movie_open.cpp movie_read.cpp movie_close.cpp
  movie_sound_step_seam.cpp movie_step.cpp movie_stats.cpp movie_copy.cpp)
target_link_libraries(vexa_movie PUBLIC vexa_base vexa_platform vexa_video)
vexa_deliver(qelutil LIBS vexa_movie)
