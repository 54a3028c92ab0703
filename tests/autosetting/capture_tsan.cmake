# The capture shared by the audio thread and the Auto's timer, under
# ThreadSanitizer. Only the capture and its threaded test are built this way,
# so nothing else (the framework, the analyses) needs instrumenting.
# ThreadSanitizer cannot be combined with the address sanitizer pass: it is
# built with the ordinary build only.
if(NOT VELMORA_SANITIZE)
  add_executable(tests_capture_tsan
    "${CMAKE_CURRENT_SOURCE_DIR}/test_capture_fils.cpp"
    "${PROJECT_SOURCE_DIR}/autosetting/capture.cpp"
    "${PROJECT_SOURCE_DIR}/autosetting/memoire_reservee.cpp")
  target_include_directories(tests_capture_tsan PRIVATE "${PROJECT_SOURCE_DIR}/autosetting")
  target_compile_options(tests_capture_tsan PRIVATE -fsanitize=thread -g -O1)
  target_link_options(tests_capture_tsan PRIVATE -fsanitize=thread)
  target_link_libraries(tests_capture_tsan PRIVATE velmora_avertissements GTest::gtest_main)
  gtest_discover_tests(tests_capture_tsan TEST_PREFIX "tsan." DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1")
endif()
