vexa_test(movie_format_test SOURCES vexa_file_format_test.cpp LIBS vexa_movie vexa_alloc)
vexa_test(file_input_test SOURCES file_input_test.cpp LIBS vexa_movie vexa_alloc)
vexa_test(service_threads_test SOURCES service_threads_test.cpp LIBS vexa_movie vexa_alloc)
vexa_test(movie_test SOURCES movie_test.cpp LIBS vexa_movie vexa_alloc)
# Writes the fuzz seeds of fuzz/seeds/movie_open (run by hand when the builder changes).
add_executable(make_movie_seeds make_movie_seeds.cpp)
target_link_libraries(make_movie_seeds PRIVATE vexa_test_support)
