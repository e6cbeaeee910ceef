# In the Windows builds every test runs under wine, in one session per ctest
# run (cmake/wine-session.sh): a fixture's first test makes the prefix, starts
# the wineserver and, where no display answers, an Xvfb; its last test stops
# them. A plain `ctest --preset win64` thus needs nothing from its caller.
set(VEXA_WINE_SESSION_DIR ${CMAKE_BINARY_DIR}/wine-session)

# vexa_wine_test(name...): the tests run in the run's wine session.
function(vexa_wine_test)
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  foreach(t ${ARGN})
    set_property(TEST ${t} APPEND PROPERTY FIXTURES_REQUIRED wine_session)
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT
      "VEXA_WINE_SESSION=${VEXA_WINE_SESSION_DIR}" "WINEPREFIX=${VEXA_WINE_SESSION_DIR}/prefix"
      "HOME=${VEXA_WINE_SESSION_DIR}/home")
    set_property(GLOBAL APPEND PROPERTY VEXA_WINE_TESTS ${t})
  endforeach()
endfunction()

# vexa_wine_own_display(name...): the tests run in a second wine session whose
# display is always an Xvfb of its own, never the caller's: tests that read
# the screen back see only their own windows there, whatever else the suite
# or the user's desktop shows meanwhile.
set(VEXA_WINE_DISPLAY_SESSION_DIR ${CMAKE_BINARY_DIR}/wine-display-session)
function(vexa_wine_own_display)
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  foreach(t ${ARGN})
    get_property(env TEST ${t} PROPERTY ENVIRONMENT)
    list(FILTER env EXCLUDE REGEX "^(VEXA_WINE_SESSION|WINEPREFIX|HOME)=")
    list(APPEND env "VEXA_WINE_SESSION=${VEXA_WINE_DISPLAY_SESSION_DIR}"
         "WINEPREFIX=${VEXA_WINE_DISPLAY_SESSION_DIR}/prefix" "HOME=${VEXA_WINE_DISPLAY_SESSION_DIR}/home")
    get_property(fixtures TEST ${t} PROPERTY FIXTURES_REQUIRED)
    list(REMOVE_ITEM fixtures wine_session)
    list(APPEND fixtures wine_display_session)
    set_tests_properties(${t} PROPERTIES ENVIRONMENT "${env}" FIXTURES_REQUIRED "${fixtures}")
  endforeach()
endfunction()

# vexa_check_wine_tests(dir): every test under dir was given the session (a
# test without it fails where no display answers).
function(vexa_check_wine_tests dir)
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  get_property(given GLOBAL PROPERTY VEXA_WINE_TESTS)
  get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
  foreach(t ${tests})
    if(NOT t IN_LIST given AND NOT t MATCHES "^wine_session_")
      message(FATAL_ERROR "test ${t} runs under wine without the session: call vexa_wine_test(${t})")
    endif()
  endforeach()
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s ${subs})
    vexa_check_wine_tests(${s})
  endforeach()
endfunction()

if(CMAKE_CROSSCOMPILING)
  # Once the whole tree is read.
  cmake_language(DEFER CALL vexa_check_wine_tests ${CMAKE_SOURCE_DIR})
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(arch win32)
  else()
    set(arch win64)
  endif()
  add_test(NAME wine_session_start
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine-session.sh start ${VEXA_WINE_SESSION_DIR} ${arch})
  add_test(NAME wine_session_stop COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine-session.sh stop ${VEXA_WINE_SESSION_DIR})
  set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine_session)
  set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine_session)
  add_test(NAME wine_session_display_start
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine-session.sh start ${VEXA_WINE_DISPLAY_SESSION_DIR} ${arch} own-display)
  add_test(NAME wine_session_display_stop
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine-session.sh stop ${VEXA_WINE_DISPLAY_SESSION_DIR})
  set_tests_properties(wine_session_display_start PROPERTIES FIXTURES_SETUP wine_display_session)
  set_tests_properties(wine_session_display_stop PROPERTIES FIXTURES_CLEANUP wine_display_session)
endif()
