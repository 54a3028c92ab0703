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
exec wine "$@"
