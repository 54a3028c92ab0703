# The processor's benchmark: the processor on the shared JUCE library, the
# engine alone for comparison, and the built module through the test host.
target_link_libraries(velmora_bench PRIVATE velmora_processeur velmora_hebergement)
if(TARGET Velmora_VST3)
  add_dependencies(velmora_bench Velmora_VST3)
  target_compile_definitions(velmora_bench PRIVATE
    VELMORA_BUNDLE_BANC="$<TARGET_FILE_DIR:Velmora_VST3>/../..")
endif()
