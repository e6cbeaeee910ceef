# The DirectShow media reader over the media-graph layer, and the portable
# core of its sink filter; the Windows binding drives the system's filter graph.
add_library(vexa_directshow STATIC
  ${CMAKE_CURRENT_LIST_DIR}/media_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_reader_filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_graph.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_video_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_audio_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ds_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ds_file.cpp)
if(VEXA_WINDOWS)
  target_sources(vexa_directshow PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/media_graph_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reader_filter_win32.cpp)
  target_link_libraries(vexa_directshow PUBLIC strmiids ole32 uuid)
else()
  target_sources(vexa_directshow PRIVATE ${CMAKE_CURRENT_LIST_DIR}/media_graph_none.cpp)
endif()
target_link_libraries(vexa_directshow PUBLIC vexa_util_file vexa_platform)
vexa_deliver(qelutil LIBS vexa_directshow)
