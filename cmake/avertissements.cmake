# Warnings for our own targets (not for JUCE's sources, which have their own).
add_library(velmora_avertissements INTERFACE)
target_compile_options(velmora_avertissements INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual
  -Wno-missing-field-initializers
  # g++ 12 reports false positives inside juce_ListenerList.h
  $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)

# The engine's invariants (bit-identical output whatever the host's block size,
# exact pass-through at mix 0) rely on every expression being rounded as written:
# no fused multiply-add contraction, no reassociation. Never add -ffast-math here.
add_library(velmora_calcul_exact INTERFACE)
target_compile_options(velmora_calcul_exact INTERFACE -ffp-contract=off -fno-fast-math)
