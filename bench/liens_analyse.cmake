# The listening analysis (and, through the same library, the decision).
target_link_libraries(velmora_bench PRIVATE velmora_analyse)
