# Run by CTest (cmake -DNM=... -DMODULE=... -P): the module's dynamic symbol
# table, as the dynamic linker sees it, defines GetPluginFactory, ModuleEntry
# and ModuleExit and nothing else.
execute_process(COMMAND "${NM}" -D --defined-only --format=posix "${MODULE}"
  RESULT_VARIABLE resultat OUTPUT_VARIABLE sortie ERROR_VARIABLE erreurs)
if(NOT resultat EQUAL 0)
  message(FATAL_ERROR "nm could not read ${MODULE}: ${erreurs}")
endif()

# One line per symbol: name, type, value, size.
string(REGEX MATCHALL "[^\n]+" lignes "${sortie}")
set(noms)
foreach(ligne IN LISTS lignes)
  string(REGEX REPLACE " .*" "" nom "${ligne}")
  list(APPEND noms "${nom}")
endforeach()
list(SORT noms)

set(attendus GetPluginFactory ModuleEntry ModuleExit)
if(NOT noms STREQUAL attendus)
  list(LENGTH noms nombre)
  list(JOIN noms "\n  " liste)
  message(FATAL_ERROR "${MODULE} defines ${nombre} dynamic symbols, not only GetPluginFactory, ModuleEntry and ModuleExit:\n  ${liste}")
endif()
message(STATUS "${MODULE}: GetPluginFactory, ModuleEntry, ModuleExit")
