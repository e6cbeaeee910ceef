# GoogleTest from Debian's source package, built with each toolchain.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# gtest's own sources are not ours to keep warning-free. Like all test code
# (tests/CMakeLists.txt) they are built at -O1.
foreach(t gtest gtest_main)
  target_compile_options(${t} PRIVATE -w -O1)
endforeach()

# In the Linux builds every test program reads <gtest/gtest.h> from one
# precompiled header, made once per build by a program of its own, so with a
# test program's flags (parsing it is a good part of each test file's compile
# time). Not in the mingw builds: there its inlined library code warns from
# the precompiled header as it never does from the header itself.
set(VEXA_GTEST_PCH OFF)
if(NOT CMAKE_CROSSCOMPILING)
  set(VEXA_GTEST_PCH ON)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/gtest_pch/gtest_pch.cpp
       CONTENT "// The program that makes the precompiled gtest header.\nint main() { return 0; }\n")
  add_executable(vexa_gtest_pch ${CMAKE_BINARY_DIR}/gtest_pch/gtest_pch.cpp)
  target_link_libraries(vexa_gtest_pch PRIVATE gtest)
  target_compile_options(vexa_gtest_pch PRIVATE -O1)
  target_precompile_headers(vexa_gtest_pch PRIVATE <gtest/gtest.h>)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/wine-session.cmake)

# vexa_test(name [THREADED] SOURCES ... LIBS ...): one gtest program, one ctest
# entry. THREADED marks tests of threaded code (label "threaded"): the tsan
# build runs exactly those. DESKTOP marks tests that put windows on the screen
# and read pixels or windows back: they share one display, so they take turns.
# Each program writes a JUnit report under the build's test-reports folder, from
# which tools/test.sh counts the cases that ran.
function(vexa_test name)
  cmake_parse_arguments(T "THREADED;DESKTOP" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vexa_test_support gtest_main)
  if(VEXA_GTEST_PCH)
    target_precompile_headers(${name} REUSE_FROM vexa_gtest_pch)
    # Only the test files themselves take it: models and writers beside them
    # need no gtest.
    foreach(s ${T_SOURCES})
      if(NOT s MATCHES "_test\\.cpp$")
        set_source_files_properties(${s} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set(report "${CMAKE_BINARY_DIR}/test-reports/${name}.xml")
  if(CMAKE_CROSSCOMPILING)
    set(report "Z:${report}")  # the Unix root as wine's drive Z:
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-reports)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "GTEST_OUTPUT=xml:${report}"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  vexa_wine_test(${name})
  if(T_DESKTOP)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK desktop)
  endif()
  if(T_THREADED)
    set_tests_properties(${name} PROPERTIES LABELS threaded)
    set_property(GLOBAL APPEND PROPERTY VEXA_THREADED_TESTS ${name})
  endif()
endfunction()
