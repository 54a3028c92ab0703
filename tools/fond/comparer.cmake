# Runs velmora_fond into a scratch folder and compares each file with assets/.
execute_process(COMMAND "${OUTIL}" "${SORTIE}" RESULT_VARIABLE resultat)
if(NOT resultat EQUAL 0)
  message(FATAL_ERROR "velmora_fond failed: ${resultat}")
endif()
foreach(f fond.jpg logo_barres.txt logo_points.txt logo_lettres.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${SORTIE}/${f}" "${REFERENCE}/${f}"
                  RESULT_VARIABLE different)
  if(NOT different EQUAL 0)
    message(FATAL_ERROR "assets/${f} is not what velmora_fond makes now: run velmora_fond assets")
  endif()
endforeach()
