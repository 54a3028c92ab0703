#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in the build tree's own
# Wine prefix (never the user's ~/.wine); CTest's cross-compiling emulator.
#
#   wine_essai.sh <wine prefix> <program.exe> [arguments...]
#   wine_essai.sh <wine prefix> --creer        makes the prefix
#
# Wine needs a graphics driver even for a program that shows no window: JUCE's
# message loop runs on a hidden window, and without a driver that window is
# never made (timers never fire). The prefix tries X11 first, then Wine's null
# driver: while the prefix's private X server runs (wine_affichage.sh), every
# program runs on it; otherwise without a display, on the null driver.
set -euo pipefail
export WINEPREFIX="$1"
shift
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer at the prefix's creation: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ "${1:-}" = "--creer" ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Wine's output goes to a log, printed if a step fails.
  journal="$WINEPREFIX.log"
  : > "$journal"
  etape () {
    if ! "$@" >> "$journal" 2>&1; then
      echo "the Wine prefix could not be made: '$*' failed; Wine's output:" >&2
      cat "$journal" >&2
      exit 1
    fi
  }
  etape env -u DISPLAY wineboot -i
  etape env -u DISPLAY wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11,null /f
  # A crash prints its backtrace and ends the program, instead of a dialog
  # that waits on the X server for a click.
  etape env -u DISPLAY wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
  etape wineserver -w
  touch "$WINEPREFIX/.velmora"
  exit 0
fi

if [ ! -f "$WINEPREFIX/.velmora" ]; then
  echo "no Wine prefix in $WINEPREFIX (scripts/windows.sh makes it)" >&2
  exit 1
fi

unset DISPLAY
if [ -f "$WINEPREFIX/affichage" ] && kill -0 "$(cut -d' ' -f2 "$WINEPREFIX/affichage")" 2>/dev/null; then
  DISPLAY=$(cut -d' ' -f1 "$WINEPREFIX/affichage")
  export DISPLAY
fi

# Wine's server sends SIGKILL to a program's Unix process a moment after its
# Windows side has ended; on a busy machine that process may not have left
# yet, and the kill would stand for a program that had finished. A GoogleTest
# program writes its report (XML) before it ends: after such a kill, a
# complete report of tests all passed, with no exception from Wine on the
# way, is the program's verdict. Any other kill, or a kill without that
# report, still fails.
case "$(basename "${1:-}")" in
  tests_*.exe) ;;
  *) exec wine "$@" ;;
esac
rapport=$(mktemp /tmp/velmora-gtest-XXXXXX)
erreurs=$(mktemp /tmp/velmora-wine-XXXXXX)
trap 'rm -f "$rapport" "$rapport.xml" "$erreurs"' EXIT
set +e
GTEST_OUTPUT="xml:Z:$rapport.xml" wine "$@" 2>&1 | tee "$erreurs"
statut=${PIPESTATUS[0]}
set -e
if [ "$statut" -eq 137 ] && [ -s "$rapport.xml" ]; then
  entete=$(grep -m1 '<testsuites ' "$rapport.xml" || true)
  if grep -q ' failures="0"' <<< "$entete" && grep -q ' errors="0"' <<< "$entete" \
     && ! grep -q ' tests="0"' <<< "$entete" && ! grep -qi 'unhandled\|exception' "$erreurs"; then
    echo "wine_essai.sh: Wine's server killed the Unix process of a program that had ended; its report: $(
      sed -n 's/.*<testsuites tests="\([0-9]*\)" failures="0".*/\1 tests, 0 failures/p' <<< "$entete")"
    exit 0
  fi
fi
exit "$statut"
