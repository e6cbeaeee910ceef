# The movie: container, file input and read-ahead, service threads, open,
# frame reading and close. The deliverables choose the allocator build.
add_library(vexa_movie STATIC
  vexa_file_format.cpp index_scan.cpp index_scan_sse2.cpp service_threads.cpp file_input.cpp
  movie_settings.cpp movie_sound_seam.cpp movie_open.cpp movie_read.cpp movie_close.cpp)
target_link_libraries(vexa_movie PUBLIC vexa_base vexa_platform)
vexa_deliver(qelutil LIBS vexa_movie)
