#!/usr/bin/env bash
# The Windows side: cross-builds the Windows module Velmora.vst3, the Windows
# test host and the Windows tests into build-windows/ with MinGW-w64, and makes
# the Wine prefix that runs them.
#
#   bash scripts/windows.sh [target...]     (every target without arguments)
#   bash scripts/windows.sh --banc          the benchmark program velmora_bench too
#                                           (Google Benchmark from Debian's sources)
#
# Debian's JUCE uses the system's image codecs, and Debian ships Windows builds
# of zlib only: libjpeg-turbo and libpng are built once from Debian's own
# source packages into build-windows/codecs/prefixe. The sources are fetched through a
# private list of deb-src entries made from the machine's own entries, so the
# machine's apt configuration is never touched. A second run finds the prefix
# and the Wine prefix made and does neither again.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"

export CCACHE_SLOPPINESS=pch_defines,time_macros
export CCACHE_BASEDIR="$racine"
coeurs=$(nproc)
construction="$racine/build-windows"
chaine="$racine/cmake/chaine_windows.cmake"
codecs="$construction/codecs"
prefixe="$codecs/prefixe"
mkdir -p "$construction"

horloge() { date +%s.%N; }
duree() { awk -v a="$1" -v b="$(horloge)" 'BEGIN { printf "%.1f s", b - a }'; }

banc=OFF
if [ "${1:-}" = "--banc" ]; then
  banc=ON
  shift
  set -- velmora_bench "$@"
fi

# --- Debian's sources ------------------------------------------------------------
# telecharger_sources package...: unpacked into $codecs/sources. The release
# suites only: the security suite's index can name a newer version whose files
# its archive no longer serves.
telecharger_sources() {
  local apt="$codecs/apt"
  rm -rf "$apt"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  : > "$apt/sources.list"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    # One deb822 stanza per paragraph: keep those of release suites, as deb-src.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb/ && ! /(^|\n)Suites:[^\n]*-security/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); print }' "$f" > "$apt/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    grep -E '^[[:space:]]*deb[[:space:]]' "$f" | grep -v -- '-security' \
      | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' >> "$apt/sources.list" || true
  done
  local options=(-o Dir::Etc::sourcelist="$apt/sources.list" -o Dir::Etc::sourceparts="$apt/sources.list.d"
                 -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User=root)
  apt-get "${options[@]}" update -qq
  rm -rf "$codecs/sources"
  mkdir -p "$codecs/sources"
  (cd "$codecs/sources" && apt-get "${options[@]}" source -qq --download-only "$@")
  local dsc
  for dsc in "$codecs/sources"/*.dsc; do
    (cd "$codecs/sources" && dpkg-source --no-check -x "$(basename "$dsc")" > /dev/null)
  done
}

construire_codecs() {
  local debut
  debut=$(horloge)
  telecharger_sources libjpeg-turbo libpng1.6
  local sources="$codecs/sources" jpeg png
  jpeg=$(find "$sources" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*')
  png=$(find "$sources" -mindepth 1 -maxdepth 1 -type d -name 'libpng1.6-*')
  local commun=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$chaine"
                -DCMAKE_INSTALL_PREFIX="$prefixe" -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  rm -rf "$prefixe" "$codecs/build"

  cmake -S "$jpeg" -B "$codecs/build/jpeg" "${commun[@]}" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF > "$codecs/build-jpeg.log"
  cmake --build "$codecs/build/jpeg" -j "$coeurs" --target install >> "$codecs/build-jpeg.log"
  # JUCE reads libjpeg's internals (JPEG_INTERNALS), as Debian's own -dev
  # package allows; and its Windows jconfig.h skips the boolean type once
  # rpcndr.h was read, which JUCE's loader (inside a namespace) then misses.
  cp "$jpeg/jpegint.h" "$prefixe/include/"
  sed -i -e '/#ifndef __RPCNDR_H__/,/#endif/{/#ifndef __RPCNDR_H__/d;/#endif/d}' "$prefixe/include/jconfig.h"
  grep -q '^typedef unsigned char boolean;' "$prefixe/include/jconfig.h"

  # zlib is Debian's Windows build (libz-mingw-w64-dev), linked statically.
  cmake -S "$png" -B "$codecs/build/png" "${commun[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include > "$codecs/build-png.log"
  cmake --build "$codecs/build/png" -j "$coeurs" --target install >> "$codecs/build-png.log"

  (cd "$sources" && ls ./*.dsc) > "$prefixe/versions.txt"
  rm -rf "$codecs/build" "$codecs/apt" "$sources"
  echo "Windows codecs built from $(tr '\n' ' ' < "$prefixe/versions.txt")in $(duree "$debut")"
}

construire_banc() {
  telecharger_sources benchmark
  local source
  source=$(find "$codecs/sources" -mindepth 1 -maxdepth 1 -type d -name 'benchmark-*')
  cmake -S "$source" -B "$codecs/build/banc" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$chaine" \
    -DCMAKE_INSTALL_PREFIX="$prefixe" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DBUILD_SHARED_LIBS=OFF \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DGIT_VERSION="${source##*benchmark-}" \
    > "$codecs/build-banc.log"
  cmake --build "$codecs/build/banc" -j "$coeurs" --target install >> "$codecs/build-banc.log"
  (cd "$codecs/sources" && ls ./*.dsc) > "$prefixe/banc.txt"
  rm -rf "$codecs/build" "$codecs/apt" "$codecs/sources"
}

if [ ! -f "$prefixe/versions.txt" ]; then
  construire_codecs
fi
if [ "$banc" = ON ] && [ ! -f "$prefixe/banc.txt" ]; then
  construire_banc
fi

# --- The Wine prefix ------------------------------------------------------------
if [ ! -f "$construction/wine/.velmora" ]; then
  debut=$(horloge)
  bash scripts/wine_essai.sh "$construction/wine" --creer
  echo "Wine prefix made in $(duree "$debut")"
fi

# --- The cross build ------------------------------------------------------------
cmake -S . -B "$construction" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$chaine" \
  -DVELMORA_PREFIXE_CODECS="$prefixe" -DVELMORA_BENCH="$banc" \
  -DVELMORA_CONSTRUCTION_LINUX="$racine/build" > "$construction/configuration.log" \
  || { cat "$construction/configuration.log"; exit 1; }
if [ $# -gt 0 ]; then
  cmake --build "$construction" -j "$coeurs" --target "$@"
else
  cmake --build "$construction" -j "$coeurs"
fi
