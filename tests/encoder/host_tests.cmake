# The command-line host end to end (it runs the vexahost program).
vexa_test(vexahost_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/make/host_test.cpp ${CMAKE_CURRENT_LIST_DIR}/make/run_program.cpp
  LIBS vexa_make_fixture vexa_movie vexa_alloc_enc)
target_compile_definitions(vexahost_test PRIVATE VEXAHOST_PATH="$<TARGET_FILE:vexahost>")
add_dependencies(vexahost_test vexahost)
