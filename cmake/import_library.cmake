# Writes the i686 import library of a DLL whose exports are undecorated.
# A host compiled with the public headers calls a stdcall export by its
# decorated name (_StatusInit@12), so the import library defines the decorated
# names and imports the undecorated ones (dlltool --kill-at). Each export's @n
# is read from the DLL's own symbols; an export whose symbol has no @n is
# caller-cleans and keeps its plain name.
#   cmake -DDLL=<dll> -DDEF=<the DLL's .def> -DNM=<nm> -DDLLTOOL=<dlltool>
#         -DOUT=<import library> -P import_library.cmake
foreach(v DLL DEF NM DLLTOOL OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "import_library.cmake: ${v} is not set")
  endif()
endforeach()

execute_process(COMMAND ${NM} ${DLL} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "import_library.cmake: ${NM} ${DLL} failed")
endif()

get_filename_component(dll_name ${DLL} NAME)
set(def "LIBRARY ${dll_name}\nEXPORTS\n")
set(in_exports OFF)
file(STRINGS ${DEF} lines)
foreach(line ${lines})
  string(STRIP "${line}" line)
  if(line STREQUAL "EXPORTS")
    set(in_exports ON)
    continue()
  endif()
  if(NOT in_exports OR line STREQUAL "")
    continue()
  endif()
  # "Alias = Name" exports Name's code under Alias: Alias takes Name's @n.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*) *= *([A-Za-z_][A-Za-z0-9_]*)$")
    set(name ${CMAKE_MATCH_1})
    set(code ${CMAKE_MATCH_2})
  elseif(line MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    set(name ${line})
    set(code ${line})
  else()
    message(FATAL_ERROR "import_library.cmake: ${DEF}: cannot read \"${line}\"")
  endif()
  if(symbols MATCHES " _${code}@([0-9]+)\n")
    string(APPEND def "  ${name}@${CMAKE_MATCH_1}\n")
  elseif(symbols MATCHES " _${code}\n")
    string(APPEND def "  ${name}\n")
  else()
    message(FATAL_ERROR "import_library.cmake: ${DLL} has no symbol for the export ${code}")
  endif()
endforeach()

set(decorated ${OUT}.def)
file(WRITE ${decorated} "${def}")
execute_process(COMMAND ${DLLTOOL} --kill-at --input-def ${decorated} --dllname ${dll_name}
                        --output-lib ${OUT}.new
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "import_library.cmake: ${DLLTOOL} failed for ${decorated}")
endif()
file(RENAME ${OUT}.new ${OUT})
