#!/usr/bin/env bash
# The main job: installs what is missing, builds (Release), then renders the
# built-in test signal through the engine in each style into out/.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"

bash scripts/setup.sh

export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$racine"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target velmora_demo
build/tools/demo/velmora_demo out
