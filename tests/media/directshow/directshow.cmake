vexa_test(media_directshow_rules_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/directshow_rules_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ds_fake_graph.cpp
          LIBS vexa_directshow vexa_alloc)
vexa_test(media_directshow_sink_test THREADED
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/directshow_sink_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ds_fake_graph.cpp
          LIBS vexa_directshow vexa_alloc)
vexa_test(media_directshow_reader_test THREADED
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/directshow_reader_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ds_fake_graph.cpp
          LIBS vexa_directshow vexa_alloc)
if(VEXA_WINDOWS)
  vexa_test(media_directshow_system_test THREADED
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/directshow_system_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/avi/avi_clip.cpp
            LIBS vexa_directshow vexa_quicktime vexa_avi vexa_alloc)
endif()
