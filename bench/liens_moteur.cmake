# The engine's benchmark: the engine itself, and JUCE for the reference chain
# (juce::dsp::Oversampling around std::tanh) it is compared with.
target_link_libraries(velmora_bench PRIVATE velmora_moteur velmora_juce)
