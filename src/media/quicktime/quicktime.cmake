# The QuickTime readers (exports of the utility library) over the toolbox
# layer; the Windows binding loads QuickTime at run time.
add_library(vexa_quicktime STATIC
  ${CMAKE_CURRENT_LIST_DIR}/qt_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_video.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_sound.cpp)
if(VEXA_WINDOWS)
  target_sources(vexa_quicktime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/qt_toolbox_win32.cpp)
else()
  target_sources(vexa_quicktime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/qt_toolbox_none.cpp)
endif()
target_link_libraries(vexa_quicktime PUBLIC vexa_util_host vexa_platform)
vexa_deliver(qelutil LIBS vexa_quicktime)
