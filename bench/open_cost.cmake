# A plain program over the library's exports, built natively and for Windows.
add_executable(bench_open_cost ${CMAKE_CURRENT_LIST_DIR}/open_cost_bench.cpp)
target_include_directories(bench_open_cost PRIVATE ${CMAKE_SOURCE_DIR}/include)
if(VEXA_WINDOWS)
  target_link_libraries(bench_open_cost PRIVATE qelutil psapi)
else()
  # The libraries the DLL is made of.
  get_property(_open_cost_libs GLOBAL PROPERTY VEXA_LINK_qelutil)
  list(REMOVE_DUPLICATES _open_cost_libs)
  target_link_libraries(bench_open_cost PRIVATE -Wl,--start-group ${_open_cost_libs}
                                                -Wl,--end-group)
endif()
