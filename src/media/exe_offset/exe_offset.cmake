# The appended-video marker in a program file's string table.
add_library(vexa_exe_offset STATIC ${CMAKE_CURRENT_LIST_DIR}/exe_strings.cpp)
if(VEXA_WINDOWS)
  target_sources(vexa_exe_offset PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exe_offset_win32.cpp)
else()
  target_sources(vexa_exe_offset PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exe_offset_file.cpp)
endif()
target_link_libraries(vexa_exe_offset PUBLIC vexa_platform)
vexa_deliver(qelutil LIBS vexa_exe_offset)
