# Deliverables are assembled from what each subsystem contributes:
#   vexa_deliver(<dll> LIBS <libs...>)  links the libraries into the deliverable
# and each deliverable's exports are the fragments src/<dll>/exports/*.def.
function(vexa_deliver dll)
  cmake_parse_arguments(D "" "" "LIBS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY VEXA_LINK_${dll} ${D_LIBS})
endfunction()

# vexa_dll(name SOURCES ...): the DLL, its exports named by the fragments,
# undecorated (stdcall names lose their @n on i686). The global property
# VEXA_EXPORTS_<name> lists the export names, aliases left out.
set(VEXA_IMPORT_LIBRARY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/import_library.cmake)
function(vexa_dll name)
  cmake_parse_arguments(D "" "" "SOURCES" ${ARGN})
  file(GLOB fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/exports/*.def)
  list(SORT fragments)
  set(def "LIBRARY ${name}.dll\nEXPORTS\n")
  set(names "")
  foreach(f ${fragments})
    file(READ ${f} text)
    string(APPEND def "${text}")
    # The export names without aliases (a line "Alias = Name").
    file(STRINGS ${f} lines)
    foreach(l ${lines})
      string(STRIP "${l}" l)
      if(l AND NOT l MATCHES "=")
        list(APPEND names ${l})
      endif()
    endforeach()
  endforeach()
  set_property(GLOBAL PROPERTY VEXA_EXPORTS_${name} ${names})
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.def CONTENT "${def}" @ONLY)
  get_property(libs GLOBAL PROPERTY VEXA_LINK_${name})
  list(REMOVE_DUPLICATES libs)
  add_library(${name} SHARED ${D_SOURCES} ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_link_libraries(${name} PRIVATE -Wl,--whole-archive ${libs} -Wl,--no-whole-archive)
  target_link_options(${name} PRIVATE -Wl,--kill-at -Wl,--enable-stdcall-fixup)
  # The DLL in bin/; on Windows its import library (lib<name>.dll.a), which a
  # host links against, in lib/.
  install(TARGETS ${name} RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
  if(VEXA_WINDOWS AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    # The linker's import library names the undecorated exports, which hosts
    # compiled with the public headers cannot link: rewrite it with the
    # decorated names mapped onto the undecorated ones.
    if(NOT CMAKE_DLLTOOL OR NOT CMAKE_NM)
      message(FATAL_ERROR "vexa_dll: the i686 build needs dlltool and nm")
    endif()
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:${name}> -DDEF=${CMAKE_CURRENT_BINARY_DIR}/${name}.def
              -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL} -DOUT=$<TARGET_LINKER_FILE:${name}>
              -P ${VEXA_IMPORT_LIBRARY_SCRIPT}
      VERBATIM)
  endif()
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
