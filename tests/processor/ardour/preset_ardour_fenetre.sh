#!/usr/bin/env bash
# A user preset loaded in Debian's Ardour with its GUI (Ardour 7.3, Dummy
# backend, a private X server) while the plug-in's own window is open: the
# case where the plug-in's view is attached to Ardour's GUI run loop, which
# the headless test (preset_ardour.sh) does not meet. ardour7-lua saves the
# preset "Bande" (Tape, 80 %) in a session; Ardour's GUI opens that session
# with the plug-in's window open; a Lua hook run by the GUI
# (preset_ardour_fenetre.lua) sets Crunch and 10 %, then loads the preset
# through Ardour's own preset path, as its preset menu does. Loading it froze
# Ardour 7.3's GUI for good. Checked: load_preset returns at once, the GUI
# thread runs again on the next tick, Ardour reads Tape and 80 %, and the
# session the GUI saves afterwards holds them. Pictures of the screen before
# and after are saved in the work folder (images/*.png).
#   preset_ardour_fenetre.sh <folder holding Velmora.vst3> <work folder>
# Exit 77 (skipped) when Ardour, Xvfb, openbox or python3 is not installed.
# Every wait has a deadline; a failed query of X or of Ardour's files is
# "not yet". Whatever way the test fails, it prints what it waited for and
# the end of each log (Ardour's own, Xvfb's, openbox's, the hook's journal).
set -euo pipefail
bundles=$(cd "$1" && pwd)
travail=$2
ici=$(cd "$(dirname "$0")" && pwd)
lua=$(command -v ardour7-lua || true)
for outil in ardour ardour7-lua Xvfb openbox xwininfo xdpyinfo python3; do
  if ! command -v "$outil" > /dev/null; then
    echo "$outil is not installed: skipped"
    exit 77
  fi
done
. "$ici/../../commun/essai_shell.sh"
. "$ici/ardour_commun.sh"
rapport_essai
choisir_ports
# Deadlines for a slow, busy machine (two loaded cores): far above what an
# idle one takes (seconds), and together well within CTest's time-out, so
# that the test says why before CTest would end it.
delai_lua=180
delai_fenetre=240

# Private home, configuration and cache, the built bundle as the only VST3
# plug-in. The GUI starts the Dummy backend by itself (the engine state it
# saves, and its autostart option) and shows no first-run dialog (.a7,
# instant.xml), so nothing waits for a click.
rm -rf "$travail"
config="$travail/config/ardour7"
echange="$travail/echange"
mkdir -p "$travail/maison" "$config" "$travail/cache" "$echange" "$travail/ecran" "$travail/images"
export HOME="$travail/maison" XDG_CONFIG_HOME="$travail/config" XDG_CACHE_HOME="$travail/cache"
cat > "$config/config" <<FIN
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="use-vst3" value="1"/>
    <Option name="plugin-path-vst3" value="$bundles"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0" active="1" use-buffered-io="0" midi-option="No MIDI I/O"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
FIN
touch "$config/.a7"
echo "<instant><no-memory-warning/></instant>" > "$config/instant.xml"

journal_essai "$travail/indexer.log" "$travail/creer.log"
indexer_bundle "$lua" "$bundles" "$travail/indexer.log"

# The session with the preset saved, headless (the first step of
# preset_ardour.sh), on a display that exists nowhere: the X server below is
# not started yet.
session="$travail/session"
statut=0
DISPLAY=$AFFICHAGE_ABSENT timeout "$delai_lua" "$lua" "$ici/preset_ardour.lua" creer "$session" \
  > "$travail/creer.log" 2>&1 || statut=$?
if [ "$statut" -ne 0 ] || ! grep -q "^OK creer" "$travail/creer.log"; then
  echo "ECHEC: ardour7-lua could not save the session and its preset (status $statut, 124: not done within $delai_lua s)"
  exit 1
fi
fichier="$session/velmora.ardour"

# The plug-in's window as Ardour saves it when it was open (its window proxy
# "P-<route>-<processor>", with the plug-in's own GUI rather than Ardour's
# generic controls): the GUI opens it again with the session.
route=$(sed -n '/.*<Route [^>]*id="\([0-9]*\)" name="Piste".*/{s//\1/p;q}' "$fichier")
processeur=$(sed -n '/.*<Processor id="\([0-9]*\)" name="Velmora".*/{s//\1/p;q}' "$fichier")
if [ -z "$route" ] || [ -z "$processeur" ]; then
  echo "ECHEC: the session names no track Piste with Velmora"
  exit 1
fi
fenetre="<UI><Window name=\"P-$route-$processeur\" visible=\"1\" x-off=\"40\" y-off=\"40\" x-size=\"-1\" y-size=\"-1\" custom-ui=\"1\"/></UI>"
if grep -q "<Extra>" "$fichier"; then
  sed -i "s|<Extra>|<Extra>$fenetre|" "$fichier"
else
  sed -i "s|</Session>|<Extra>$fenetre</Extra></Session>|" "$fichier"
fi

# The hook, as Ardour stores the hooks a user registers: a LuaCallback whose
# content is a Lua chunk that sets s (name, script, factory, arguments), and
# whose signal set holds LuaTimerDS only (bit 47 of Ardour 7.3's 49 signals;
# the callback also checks the signal it is given).
python3 - "$ici/preset_ardour_fenetre.lua" "$config/ui_scripts" <<'FIN'
import base64, sys
def chaine(t):
    return '"' + t.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'
script = ('ardour { ["type"] = "EditorHook", name = "Velmora preset" }\n'
          'function signals () return LuaSignal.Set ():add ({[LuaSignal.LuaTimerDS] = true}) end\n'
          'function factory () end\n')
etat = ("s = {} s['n'] = 'Velmora preset' s['s'] = " + chaine(script)
        + " s['f'] = " + chaine(open(sys.argv[1]).read()) + " s['a'] = {}")
contenu = base64.b64encode(etat.encode()).decode()
open(sys.argv[2], "w").write(
    '<?xml version="1.0" encoding="UTF-8"?>\n<UIScripts><ActionHooks>'
    '<LuaCallback lua="Lua 5.3" id="77001" name="Velmora preset" signals="1' + "0" * 47 + '">'
    + contenu + "</LuaCallback></ActionHooks></UIScripts>\n")
FIN

# A private X server on a display of its own, whose screen Xvfb keeps as a
# file (the pictures), and a window manager.
xvfb=; wm=; ardour=
nettoyage_essai () {
  arreter_processus "$ardour" "$wm" "$xvfb"
}
journal_essai "$travail/xvfb.log" "$travail/openbox.log" "$travail/ardour.log" "$echange/journal"
xvfb_prive "$travail/xvfb.log" 1600x1000x24 -fbdir "$travail/ecran"
xvfb=$XVFB_PID
echo "X server: $DISPLAY"
# Openbox announces itself before it handles its windows, and a window mapped
# in between is never shown; it runs its --startup command once it manages the
# screen: Ardour starts after that.
openbox --startup "touch '$travail/openbox_pret'" > "$travail/openbox.log" 2>&1 &
wm=$!

photo () {
  # For a person to look at, not a check: a moment for the last change to paint.
  sleep 1
  python3 "$ici/capture_xwd.py" "$travail/ecran/Xvfb_screen0" "$travail/images/$1.png"
}
echouer () {
  echo "ECHEC: $1"
  photo echec || true
  echo "-- pictures in $travail/images"
  exit 1
}
ardour_vivant () {
  kill -0 "$ardour" 2> /dev/null
}
# A line of the hook's journal, an ECHEC of the hook, or Ardour's end.
ligne_ou_fin () {
  grep -q -e "^$1" -e "^ECHEC" "$echange/journal" 2> /dev/null || ! ardour_vivant
}
attendre () { # <line start in the journal> <seconds> <what is waited for>
  attendre_que "$2" ligne_ou_fin "$1" || true
  if grep -q "^$1" "$echange/journal" 2> /dev/null; then return 0; fi
  if grep -q "^ECHEC" "$echange/journal" 2> /dev/null; then
    echouer "waiting for $3, the hook failed: $(grep -m1 "^ECHEC" "$echange/journal")"
  fi
  ardour_vivant || echouer "Ardour ended while the test waited for $3"
  echouer "$3: no line \"$1\" in the hook's journal within $2 s"
}

openbox_pret () {
  [ -e "$travail/openbox_pret" ] || ! kill -0 "$wm" 2> /dev/null
}
attendre_que 60 openbox_pret || true
[ -e "$travail/openbox_pret" ] || echouer "openbox did not run its startup command within 60 s (alive: $(kill -0 "$wm" 2> /dev/null && echo yes || echo no))"

export VELMORA_ECHANGE="$echange"
ardour --no-announcements --no-splash "$fichier" > "$travail/ardour.log" 2>&1 &
ardour=$!

# The plug-in's window, with the plug-in's own view (1020 x 640) inside it.
# xwininfo fails now and then while Ardour makes and destroys windows (one
# gone between the tree query and its name): "not yet".
fenetre_vue () {
  local arbre fen
  arbre=$(xwininfo -root -tree 2> /dev/null) || return 1
  fen=$(sed -n '/^ *\(0x[0-9a-f]*\) "Piste: Velmora.*/{s//\1/p;q}' <<< "$arbre")
  [ -n "$fen" ] || return 1
  arbre=$(xwininfo -tree -id "$fen" 2> /dev/null) || return 1
  grep -q " 1020x640+" <<< "$arbre" || return 1
  vue=$fen
}
vue_ou_fin () { fenetre_vue || ! ardour_vivant; }
vue=
attendre_que "$delai_fenetre" vue_ou_fin || true
if [ -z "$vue" ]; then
  ardour_vivant || echouer "Ardour ended before it opened the plug-in's window"
  echo "-- the windows Ardour shows:"
  xwininfo -root -tree 2> /dev/null | grep -v "(has no name)" | head -40 || true
  echouer "Ardour opened no window with the plug-in's view (1020x640) within $delai_fenetre s"
fi
echo "the plug-in's window: $vue"
attendre "hook running" 120 "Ardour's GUI to run the Lua hook"

touch "$echange/regler"
attendre "set" 60 "the hook to set Crunch and 10 %"
grep -q "^set Style 0.600000 Drive 0.100000" "$echange/journal" || echouer "Crunch and 10 % were not set"
photo 1-crunch

touch "$echange/charger"
# A freeze guard: the call used to never return, and the GUI with it. How
# long it took is printed, a figure, not a check: a loaded machine may take
# its time, a frozen GUI never answers.
attendre "load_preset [a-z]* in " 60 "load_preset to return (Ardour's GUI froze there)"
attendre "next tick" 60 "a tick of Ardour's GUI run loop after load_preset (it froze there)"
attendre "save_state" 60 "Ardour's GUI to save the session"
photo 2-bande
sed -n 's/^\(load_preset .*\)/\1/p; s/^\(loaded .*\)/\1/p' "$echange/journal"
grep -q "^load_preset true in " "$echange/journal" || echouer "load_preset failed"
grep -q "^loaded Style 0.400000 Drive 0.800000" "$echange/journal" || echouer "Ardour does not read Tape and 80 % after the preset"
grep -q "^save_state 0" "$echange/journal" || echouer "Ardour's GUI could not save the session"

# The snapshot the GUI saved after the preset holds its values.
[ -f "$session/apres.ardour" ] || echouer "no snapshot apres.ardour"
verdict=$(verifier_session "$session/apres.ardour") || echouer "$verdict"
echo "$verdict"
echo "pictures: $travail/images"
echo "OK"
