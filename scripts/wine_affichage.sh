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
journal="$prefixe/affichage.log"
. "$(dirname "$0")/../tests/commun/essai_shell.sh"
rapport_essai

case "$1" in
  debut)
    if [ -f "$fichier" ] && kill -0 "$(cut -d' ' -f2 "$fichier")" 2>/dev/null; then
      exit 0
    fi
    : > "$journal"
    journal_essai "$journal"
    # Wine's processes of a server that has gone would keep its desktop.
    WINEPREFIX="$prefixe" wineserver -k 2>/dev/null || true
    # On a display of its own, never :0, where the Linux module's headless
    # tests beside it would connect and die when this server ends.
    xvfb_prive "$journal" 1280x1024x24
    pret=0
    nettoyage_essai () {
      if [ "$pret" -eq 0 ]; then
        WINEPREFIX="$prefixe" wineserver -k 2>/dev/null
        arreter_processus "$XVFB_PID"
        rm -f "$fichier"
      fi
    }
    echo "$DISPLAY $XVFB_PID" > "$fichier"
    WINEPREFIX="$prefixe" wineserver -p < /dev/null >> "$journal" 2>&1
    # The first program starts Wine's desktop and services; a busy machine
    # may take minutes.
    statut=0
    timeout 600 bash "$(dirname "$0")/wine_essai.sh" "$prefixe" cmd /c exit < /dev/null >> "$journal" 2>&1 || statut=$?
    if [ "$statut" -ne 0 ]; then
      echo "ECHEC: Wine's first program on $DISPLAY ended with status $statut (124: not within 600 s)"
      exit 1
    fi
    pret=1
    echo "Wine's display: $DISPLAY"
    ;;
  fin)
    WINEPREFIX="$prefixe" wineserver -k 2>/dev/null || true
    if [ -f "$fichier" ]; then
      arreter_processus "$(cut -d' ' -f2 "$fichier")"
      rm -f "$fichier"
    fi
    ;;
  *)
    echo "usage: wine_affichage.sh debut|fin <wine prefix>" >&2
    exit 2
    ;;
esac
