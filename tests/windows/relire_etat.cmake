# A state file loaded by a module (HOTE etat BUNDLE SORTIE ENTREE) and written
# back: the bytes must be the same, or the module did not load every value.
execute_process(COMMAND "${HOTE}" etat "${BUNDLE}" "${SORTIE}" "${ENTREE}" RESULT_VARIABLE resultat)
if(NOT resultat EQUAL 0)
  message(FATAL_ERROR "the host could not load ${ENTREE}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${ENTREE}" "${SORTIE}" RESULT_VARIABLE differents)
if(NOT differents EQUAL 0)
  message(FATAL_ERROR "${ENTREE} loaded, but the state written back differs")
endif()
