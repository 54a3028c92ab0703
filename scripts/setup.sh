#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: when everything is already there it returns in a second.
set -euo pipefail

paquets=(
  build-essential cmake ninja-build pkg-config ccache patch
  juce-modules-source
  libfreetype-dev libx11-dev libxext-dev libxrender-dev libxinerama-dev
  libxrandr-dev libxcursor-dev libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libebur128-dev
  fonts-dejavu-core xvfb x11-utils libxtst-dev openbox
  # gsettings, which JUCE's own code runs when a window opens on a desktop with
  # no XSETTINGS manager: the window test that sees no process started needs it
  # there (JUCE's GTK dependencies bring it today).
  libglib2.0-bin
  clang libclang-rt-14-dev
  # The Windows module: MinGW-w64 with POSIX threads (std::thread), its tools
  # (windres, objdump, pkg-config), Windows zlib, and Wine to run what it builds.
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  libz-mingw-w64-dev wine64 wine
  # A real DAW for the preset test: Debian 12's Ardour, driven headless by its
  # ardour7-lua session tool, and its GUI on the private X server (python3 saves
  # pictures of that server's screen).
  ardour python3
)

manquants=()
for p in "${paquets[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    manquants+=("$p")
  fi
done

if [ ${#manquants[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi

export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update -qq
$sudo_cmd apt-get install -y --no-install-recommends "${manquants[@]}"
