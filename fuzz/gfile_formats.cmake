# The graphics input's side formats: raw frame files, list files (and names
# as patterns), and the string table of a program file with an appended video.
vexa_fuzz_target(raw_frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/raw_frames_fuzz.cpp
                 LIBS vexa_gfile vexa_util_file vexa_alloc)
vexa_fuzz_target(list_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_file_fuzz.cpp
                 LIBS vexa_media_list vexa_util_switch vexa_util_file vexa_alloc)
vexa_fuzz_target(exe_strings SOURCES ${CMAKE_CURRENT_LIST_DIR}/exe_strings_fuzz.cpp
                 LIBS vexa_exe_offset vexa_alloc)
