# Deliverables are assembled from what each subsystem contributes:
#   vexa_deliver(<dll> LIBS <libs...>)  links the libraries into the deliverable
# and each deliverable's exports are the fragments src/<dll>/exports/*.def.
function(vexa_deliver dll)
  cmake_parse_arguments(D "" "" "LIBS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY VEXA_LINK_${dll} ${D_LIBS})
endfunction()

# vexa_dll(name SOURCES ...): the DLL, its exports named by the fragments,
# undecorated (stdcall names lose their @n on i686).
function(vexa_dll name)
  cmake_parse_arguments(D "" "" "SOURCES" ${ARGN})
  file(GLOB fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/exports/*.def)
  list(SORT fragments)
  set(def "LIBRARY ${name}.dll\nEXPORTS\n")
  foreach(f ${fragments})
    file(READ ${f} text)
    string(APPEND def "${text}")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.def CONTENT "${def}" @ONLY)
  get_property(libs GLOBAL PROPERTY VEXA_LINK_${name})
  list(REMOVE_DUPLICATES libs)
  add_library(${name} SHARED ${D_SOURCES} ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_link_libraries(${name} PRIVATE -Wl,--whole-archive ${libs} -Wl,--no-whole-archive)
  target_link_options(${name} PRIVATE -Wl,--kill-at -Wl,--enable-stdcall-fixup)
  install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()

# Includes every *.cmake snippet of the current folder and of its subfolders
# (one per concept or folder, so subsystems add their targets without editing
# a shared list). A snippet is included, not added as a subdirectory: relative
# source names in it are relative to the folder that includes it.
macro(vexa_include_snippets)
  file(GLOB _snippets CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake
       ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cmake)
  list(SORT _snippets)
  foreach(_s ${_snippets})
    include(${_s})
  endforeach()
endmacro()
