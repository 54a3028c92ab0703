# The network's encoding and decoding, when the JUCE-based libraries are built.
if(TARGET velmora_reseau)
  target_link_libraries(velmora_bench PRIVATE velmora_reseau)
  target_compile_definitions(velmora_bench PRIVATE VELMORA_BENCH_RESEAU=1)
endif()
