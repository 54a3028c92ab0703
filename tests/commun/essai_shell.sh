# What the shell tests share (sourced, not run; bash with set -euo pipefail):
# waiting for an outside program under a deadline, a private X server on a
# display of its own, and a report on every way the test can end.
#
# An outside program queried while it starts, or while another process
# changes what it shows (xwininfo while Ardour makes and destroys windows, a
# server not listening yet), fails now and then: that is "not yet", never the
# end of the test. Under set -e a failed pipeline in a wait loop would end
# the script there and then, without a word; the waits below run their query
# as the condition of an if, where set -e does not apply.

# attendre_que <seconds> <command...>: runs the command every 0.1 s until it
# succeeds (0) or the deadline passes (1).
attendre_que () {
  local limite=$(( SECONDS + $1 ))
  shift
  while :; do
    if "$@"; then return 0; fi
    if [ "$SECONDS" -ge "$limite" ]; then return 1; fi
    sleep 0.1
  done
}

# --- The report -------------------------------------------------------------------
# journal_essai <file...>: logs the report prints when the test fails.
# nettoyage_essai: a function the script may define, run on every way out
# (processes it started), before the report.
# A failing command that set -e ends the script on is named with its line;
# then each log's end is printed, whatever way the test failed (an ECHEC of
# its own, a command, a signal). Exit 77 (skipped) and 0 print nothing more.
essai_journaux=()
essai_ligne=
essai_commande=
journal_essai () { essai_journaux+=("$@"); }

essai_erreur () { # <status> <line> <command>
  essai_ligne=$2
  essai_commande="$3 (status $1)"
}

essai_sortie () {
  local statut=$?
  trap - EXIT ERR
  set +e
  if declare -F nettoyage_essai > /dev/null; then nettoyage_essai; fi
  # A display claim whose server has ended goes with the test.
  if [ -n "${AFFICHAGE_RESERVE:-}" ] && ! kill -0 "$(cat "$AFFICHAGE_RESERVE/pid" 2> /dev/null)" 2> /dev/null; then
    rm -f "$AFFICHAGE_RESERVE/pid"; rmdir "$AFFICHAGE_RESERVE" 2> /dev/null
  fi
  if [ "$statut" -ne 0 ] && [ "$statut" -ne 77 ]; then
    if [ -n "$essai_ligne" ]; then
      echo "ECHEC: $(basename "$0"), line $essai_ligne: $essai_commande"
    fi
    local j
    for j in "${essai_journaux[@]}"; do
      if [ -s "$j" ]; then
        echo "-- $j (last 150 lines):"
        tail -n 150 "$j"
      else
        echo "-- $j: empty or missing"
      fi
    done
    echo "-- the test ended with status $statut"
  fi
  exit "$statut"
}

# Call once, early: failures inside functions reach the trap too (-E).
rapport_essai () {
  set -E
  trap 'essai_erreur $? "$LINENO" "$BASH_COMMAND"' ERR
  trap essai_sortie EXIT
  trap 'echo "ECHEC: ended by SIGTERM"; exit 143' TERM
  trap 'echo "ECHEC: ended by SIGINT"; exit 130' INT
}

# --- A private X server -------------------------------------------------------------
# xvfb_prive <log> <screen WxHxD> [Xvfb options...]: starts Xvfb on a free
# display number and waits until it answers; sets XVFB_PID and exports
# DISPLAY. Numbers from 100 up, spread by the process id: Xvfb's -displayfd
# alone takes the first free number, often :0, where every JUCE process of the run
# whose DISPLAY is unset connects, and dies with it when the server ends.
# A server that exits at start lost its number to another one: the next is
# tried. Prints what it saw and fails when none answers within 60 s.
xvfb_prive () {
  local journal=$1 ecran=$2
  shift 2
  local base=$(( 100 + $$ % 800 )) essai n annonce
  XVFB_PID=
  AFFICHAGE_RESERVE=
  for essai in $(seq 0 59); do
    n=$(( base + essai ))
    if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then continue; fi
    reserver_affichage "$n" || continue
    echo "-- Xvfb :$n" >> "$journal"
    # Xvfb writes its number to -displayfd once it listens: the sign that this
    # server, not another that took the number an instant earlier, answers there.
    annonce="$journal.annonce"
    : > "$annonce"
    Xvfb ":$n" -screen 0 "$ecran" -nolisten tcp -noreset -displayfd 3 "$@" < /dev/null >> "$journal" 2>&1 3> "$annonce" &
    XVFB_PID=$!
    # The claim lives as long as the server, which may outlive this shell.
    echo "$XVFB_PID" > "$AFFICHAGE_RESERVE/pid"
    attendre_que 60 xvfb_pret "$annonce" "$XVFB_PID" || true
    if [ -s "$annonce" ]; then
      DISPLAY=":$n"
      export DISPLAY
      return 0
    fi
    if ! kill -0 "$XVFB_PID" 2> /dev/null; then
      wait "$XVFB_PID" 2> /dev/null || true
      XVFB_PID=
      liberer_affichage "$n"
      continue
    fi
    echo "ECHEC: Xvfb on :$n did not announce itself within 60 s; its log:"
    cat "$journal"
    return 1
  done
  echo "ECHEC: no free display for Xvfb from :$base to :$(( base + 59 )); its log:"
  cat "$journal"
  return 1
}

# Two processes that try one number at the same moment both start an Xvfb
# there, and the loser, before it gives up, can take the winner's lock and
# socket and remove them as it exits. Each number is first claimed by a folder
# only one process can make, holding the claimer's process id (the C++ tests
# claim the same way, tests/commun/serveur_x.cpp); a claim whose process has
# ended is stale and taken over.
reserver_affichage () {
  local dossier="/tmp/velmora-affichage-$1" pid essai
  for essai in 1 2; do
    if mkdir "$dossier" 2> /dev/null; then
      echo $$ > "$dossier/pid"
      AFFICHAGE_RESERVE=$dossier
      return 0
    fi
    pid=$(cat "$dossier/pid" 2> /dev/null) || return 1
    [ -n "$pid" ] || return 1
    if kill -0 "$pid" 2> /dev/null || [ -d "/proc/$pid" ]; then return 1; fi
    rm -f "$dossier/pid"; rmdir "$dossier" 2> /dev/null || true
  done
  return 1
}
liberer_affichage () {
  rm -f "/tmp/velmora-affichage-$1/pid"; rmdir "/tmp/velmora-affichage-$1" 2> /dev/null || true
  AFFICHAGE_RESERVE=
}

# True once the server has written its number, or once it has exited (nothing
# more to wait for).
xvfb_pret () {
  [ -s "$1" ] || ! kill -0 "$2" 2> /dev/null
}

# arreter_processus <pid...>: SIGTERM, up to 10 s to end, then SIGKILL.
arreter_processus () {
  local p
  for p in "$@"; do
    [ -n "$p" ] || continue
    kill "$p" 2> /dev/null || continue
    attendre_que 10 processus_fini "$p" || kill -9 "$p" 2> /dev/null || true
    wait "$p" 2> /dev/null || true
  done
}
processus_fini () { ! kill -0 "$1" 2> /dev/null; }

# The display a headless process that loads the module is given: JUCE opens
# one in every process that loads it, and with DISPLAY unset it opens :0,
# where a parallel test's server may be and then go. This number exists
# nowhere (the private servers take 100 to 959).
AFFICHAGE_ABSENT=:59999   # as CMake's VELMORA_AFFICHAGE_ABSENT and tests/commun/sans_affichage.h
