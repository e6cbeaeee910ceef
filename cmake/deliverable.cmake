# vexa_dll(name DEF file LIBS ...): a deliverable DLL whose exports are named by
# its .def file, undecorated (stdcall names lose their @n on i686), with an
# import library whose symbols keep the decoration for the export check.
function(vexa_dll name)
  cmake_parse_arguments(D "" "DEF" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${D_SOURCES} ${D_DEF})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_link_libraries(${name} PRIVATE -Wl,--whole-archive ${D_LIBS} -Wl,--no-whole-archive)
  target_link_options(${name} PRIVATE -Wl,--kill-at -Wl,--enable-stdcall-fixup
    -Wl,--output-def,${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.def)
endfunction()
