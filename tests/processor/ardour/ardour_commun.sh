# Shared by the Ardour tests (sourced, not run): the plug-in's loopback ports,
# the plug-in cache Ardour's tools read, and what a saved session must hold
# after the preset "Bande" (Tape, Drive 80 %) was loaded.

# The plug-in joins the network on loopback: six ports of its own, where no
# leader listens, spread by the process id as the other tests' are, so that
# it never meets a parallel test's leader or one running on this computer.
choisir_ports () {
  local creneau=$(( $$ % 1400 )) base occupe i
  for _ in $(seq 1400); do
    base=$(( 20000 + creneau * 8 ))
    occupe=0
    for i in 0 1 2 3 4 5; do
      if (exec 3<>"/dev/tcp/127.0.0.1/$(( base + i ))") 2>/dev/null; then occupe=1; break; fi
    done
    [ "$occupe" -eq 0 ] && break
    creneau=$(( (creneau + 1) % 1400 ))
  done
  export DOVRANE_PORT_ESSAI=$base
}

# ardour7-lua only reads Ardour's plug-in cache; Ardour's GUI runs this
# scanner, from the package's own folder, to fill it. It loads the module:
# on a display that exists nowhere (see essai_shell.sh).
#   indexer_bundle <ardour7-lua> <folder holding Velmora.vst3> <log>
indexer_bundle () {
  local dll statut=0
  dll=$(sed -n 's/^export ARDOUR_DLL_PATH=//p' "$1")
  dll=${dll:-/usr/lib/ardour7}
  DISPLAY=$AFFICHAGE_ABSENT LD_LIBRARY_PATH="$dll" timeout 120 "$dll/ardour-vst3-scanner" -f "$2/Velmora.vst3" \
    > "$3" 2>&1 || statut=$?
  if [ "$statut" -ne 0 ]; then
    echo "ECHEC: Ardour's VST3 scanner did not index $2/Velmora.vst3 (status $statut, 124: not done within 120 s)"
    return 1
  fi
}

# A session saved after the preset: Ardour's first parameter value is Style's
# (Tape, 0.4), and the plug-in's state in it holds style 2 and drive 80.
# Prints what is wrong and fails, or prints Style's value.
#   verifier_session <session file>
verifier_session () {
  local style etat attendu
  style=$(grep -A1 "<vst3 " "$1" | sed -n 's/.*<Port id="[0-9]*" value="\([^"]*\)".*/\1/p')
  etat=$(sed -n 's/.*<chunk>\(.*\)<\/chunk>.*/\1/p' "$1" | base64 -d | tr -d '\0')
  if ! awk -v v="$style" 'BEGIN { exit !(v > 0.39999 && v < 0.40001) }'; then
    echo "the saved session holds Style $style, not Tape (0.4)"
    return 1
  fi
  for attendu in 'id="style" value="2.0"' 'id="drive" value="80.0"'; do
    if ! grep -q -F "$attendu" <<< "$etat"; then
      echo "the plug-in's state in the saved session lacks $attendu"
      return 1
    fi
  done
  echo "saved session: Style $style"
}
