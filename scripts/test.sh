#!/usr/bin/env bash
# Installs what is missing, builds everything (benchmarks included, so they keep
# compiling) and runs every test: first the JUCE-free libraries under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the plug-in module
# under the sanitizers with the tests of the SDK-only host, then the whole
# suite, then the Windows module cross-built and tested under Wine against
# that build.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"

bash scripts/setup.sh

export CCACHE_SLOPPINESS=pch_defines,time_macros
export CCACHE_BASEDIR="$racine"
coeurs=$(nproc)

cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_PUR_SEULEMENT=ON -DVELMORA_SANITIZE=address,undefined -DVELMORA_BENCH=OFF
cmake --build build-san -j "$coeurs"
(cd build-san && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$coeurs")

# The plug-in module itself under the sanitizers (JUCE's code in it too),
# hosted by the tests that load it through the VST3 SDK's interfaces alone:
# AddressSanitizer with UndefinedBehaviorSanitizer, then ThreadSanitizer. Each
# builds only the module and those tests.
for etape in asan:address,undefined tsan:thread; do
  dossier="build-${etape%%:*}"
  cmake -S . -B "$dossier" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_MODULE_SANITISE="${etape#*:}"
  cmake --build "$dossier" -j "$coeurs"
  (cd "$dossier" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 TSAN_OPTIONS=second_deadlock_stack=1 \
    ctest --output-on-failure -j "$coeurs")
done

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$coeurs"
cd build
ctest --output-on-failure -j "$coeurs"

# The Windows side (scripts/windows.sh): cross-built into build-windows, its
# tests run under Wine and compare it with the Linux module built above.
cd "$racine"
bash scripts/windows.sh
cd build-windows
ctest --output-on-failure -j "$coeurs"
