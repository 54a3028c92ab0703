# The Drive search's render threads under ThreadSanitizer: the analyses and
# the engine are compiled again with it, for this one test program (short
# captures keep it quick). Like the capture's, built with the ordinary build only.
if(NOT VELMORA_SANITIZE)
  file(GLOB velmora_tsan_analyse CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/autosetting/*.cpp")
  list(FILTER velmora_tsan_analyse EXCLUDE REGEX "/auto\\.cpp$")
  file(GLOB velmora_tsan_moteur CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/engine/*.cpp")
  add_executable(tests_recherche_tsan
    "${CMAKE_CURRENT_SOURCE_DIR}/test_equipe_rendus.cpp"
    ${velmora_tsan_analyse} ${velmora_tsan_moteur})
  target_include_directories(tests_recherche_tsan PRIVATE
    "${PROJECT_SOURCE_DIR}/autosetting" "${PROJECT_SOURCE_DIR}/engine")
  target_compile_options(tests_recherche_tsan PRIVATE -fsanitize=thread -g -O1)
  target_link_options(tests_recherche_tsan PRIVATE -fsanitize=thread)
  find_package(Threads REQUIRED)
  target_link_libraries(tests_recherche_tsan PRIVATE velmora_calcul_exact velmora_avertissements
    Threads::Threads GTest::gtest_main)
  gtest_discover_tests(tests_recherche_tsan TEST_PREFIX "tsan." DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1")
endif()
