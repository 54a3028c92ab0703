#!/usr/bin/env bash
# The private X server that the Windows programs of the build tree show their
# windows on under Wine, one per Wine prefix (scripts/wine_essai.sh uses it):
#
#   wine_affichage.sh debut <wine prefix>    starts Xvfb on a free display
#   wine_affichage.sh fin <wine prefix>      ends Wine's processes of the prefix, then Xvfb
#
# Every Windows program of the prefix shares one Wine desktop, whose graphics
# driver the first one picks: they all run on this server, or none does. The
# Wine server and its desktop and services start here, detached, and stay up
# until the end: started by a test instead, they would hold that test's output
# open (CTest would wait for them) and start again for every program.
set -euo pipefail
prefixe="$2"
fichier="$prefixe/affichage"

case "$1" in
  debut)
    if [ -f "$fichier" ] && kill -0 "$(cut -d' ' -f2 "$fichier")" 2>/dev/null; then
      exit 0
    fi
    # Wine's processes of a server that has gone would keep its desktop.
    WINEPREFIX="$prefixe" wineserver -k 2>/dev/null || true
    numero=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$numero" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      [ -s "$numero" ] && break
      sleep 0.05
    done
    if [ ! -s "$numero" ]; then
      kill "$pid" 2>/dev/null || true
      rm -f "$numero"
      echo "Xvfb did not start" >&2
      exit 1
    fi
    echo ":$(tr -d '\n' < "$numero") $pid" > "$fichier"
    rm -f "$numero"
    WINEPREFIX="$prefixe" wineserver -p < /dev/null > /dev/null 2>&1
    bash "$(dirname "$0")/wine_essai.sh" "$prefixe" cmd /c exit < /dev/null > /dev/null 2>&1
    echo "Wine's display: $(cut -d' ' -f1 "$fichier")"
    ;;
  fin)
    WINEPREFIX="$prefixe" wineserver -k 2>/dev/null || true
    if [ -f "$fichier" ]; then
      kill "$(cut -d' ' -f2 "$fichier")" 2>/dev/null || true
      rm -f "$fichier"
    fi
    ;;
  *)
    echo "usage: wine_affichage.sh debut|fin <wine prefix>" >&2
    exit 2
    ;;
esac
