# A plain program (no benchmark library), built natively and for Windows.
add_executable(bench_still ${CMAKE_CURRENT_LIST_DIR}/still_bench.cpp
               ${CMAKE_SOURCE_DIR}/tests/support/still_writers.cpp)
target_include_directories(bench_still PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(bench_still PRIVATE vexa_still vexa_alloc)
if(VEXA_WINDOWS)
  find_library(VEXA_ZLIB_STATIC NAMES libz.a REQUIRED)
  target_link_libraries(bench_still PRIVATE ${VEXA_ZLIB_STATIC})
else()
  find_package(ZLIB REQUIRED)
  target_link_libraries(bench_still PRIVATE ZLIB::ZLIB)
endif()

# Saving a large PNG (beside the system's own file stream on Windows).
add_executable(bench_still_save ${CMAKE_CURRENT_LIST_DIR}/still_save_bench.cpp)
target_link_libraries(bench_still_save PRIVATE vexa_still vexa_alloc)
if(VEXA_WINDOWS)
  target_link_libraries(bench_still_save PRIVATE ole32 windowscodecs)
endif()
