#!/usr/bin/env bash
# The main job: installs what is missing, builds the plug-in and the test host
# (Release), installs Velmora.vst3 into ~/.vst3 (where Linux hosts look), then
# loads the installed bundle in the test host, renders the built-in demo clip
# (a generated bass line and drum loop) with a few settings, runs the automatic
# setting on it with two track names, and writes the WAV files, a short
# report (rapport.txt) and pictures of the window after the clip (editeur.png,
# editeur@2x.png) into out/demo. No display is needed.
#
# Then the same for Windows: the Windows module cross-built (scripts/windows.sh)
# and copied to out/windows/Velmora.vst3, and its Windows test host under Wine
# running the same demonstration into out/demo-windows, with the module's window
# as Windows shows it under Wine (fenetre_wine.png, on a private X server).
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"

bash scripts/setup.sh

export CCACHE_SLOPPINESS=pch_defines,time_macros
export CCACHE_BASEDIR="$racine"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target Velmora_VST3 velmora_hote

bundle=build/processor/Velmora_artefacts/Release/VST3/Velmora.vst3
installe="$HOME/.vst3/Velmora.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$installe"
cp -r "$bundle" "$installe"
echo "installed $installe"

build/tools/hote/velmora_hote demo "$installe" out/demo

bash scripts/windows.sh Velmora_VST3 velmora_hote
mkdir -p out/windows
rm -rf out/windows/Velmora.vst3
cp -r build-windows/processor/Velmora_artefacts/Release/VST3/Velmora.vst3 out/windows/
echo "Windows module in out/windows/Velmora.vst3"
wine_prefixe="$racine/build-windows/wine"
bash scripts/wine_affichage.sh debut "$wine_prefixe" > /dev/null
trap 'bash scripts/wine_affichage.sh fin "$wine_prefixe"' EXIT
bash scripts/wine_essai.sh "$wine_prefixe" build-windows/tools/hote/velmora_hote.exe demo out/windows/Velmora.vst3 out/demo-windows
bash scripts/wine_essai.sh "$wine_prefixe" build-windows/tools/hote/velmora_hote.exe fenetre out/windows/Velmora.vst3 \
  out/demo-windows/fenetre_wine.png
