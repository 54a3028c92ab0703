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
  # intercept_tls_get_addr=0: the first use of the module's one thread-local
  # variable (a bool of JUCE's VST3 wrapper) by a thread has glibc malloc one
  # byte for it. This libasan (GCC 12) takes such a block for a glibc 2.19 one
  # whenever it starts 16 bytes into a page, and reads its own chunk header in
  # front of it as the block's start and size; at exit LeakSanitizer scans that
  # range and its tracer dies on an unmapped address (about one run in five of
  # a window test, under load). Without the interception the blocks are left
  # to the ordinary scan: they are heap blocks the thread's vector of them
  # still points to, so every leak is still found.
  (cd "$dossier" && ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
    TSAN_OPTIONS=second_deadlock_stack=1 ctest --output-on-failure -j "$coeurs")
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
