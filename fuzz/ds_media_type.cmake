# Arbitrary bytes as the media type and first sample the graph hands the
# DirectShow reader: the format readers and the frame copy.
vexa_fuzz_target(ds_media_type SOURCES ${CMAKE_CURRENT_LIST_DIR}/ds_media_type_fuzz.cpp
                 LIBS vexa_directshow vexa_alloc)
