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
set -euo pipefail
bundles=$(cd "$1" && pwd)
travail=$2
ici=$(cd "$(dirname "$0")" && pwd)
lua=$(command -v ardour7-lua || true)
for outil in ardour ardour7-lua Xvfb openbox xwininfo python3; do
  if ! command -v "$outil" > /dev/null; then
    echo "$outil is not installed: skipped"
    exit 77
  fi
done
. "$ici/ardour_commun.sh"
choisir_ports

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

indexer_bundle "$lua" "$bundles"

# The session with the preset saved, headless (the first step of preset_ardour.sh).
session="$travail/session"
if ! timeout 60 "$lua" "$ici/preset_ardour.lua" creer "$session" > "$travail/creer.log" 2>&1 \
   || ! grep -q "^OK creer" "$travail/creer.log"; then
  echo "ECHEC: ardour7-lua could not save the session and its preset"
  cat "$travail/creer.log"
  exit 1
fi
fichier="$session/velmora.ardour"

# The plug-in's window as Ardour saves it when it was open (its window proxy
# "P-<route>-<processor>", with the plug-in's own GUI rather than Ardour's
# generic controls): the GUI opens it again with the session.
route=$(sed -n 's/.*<Route [^>]*id="\([0-9]*\)" name="Piste".*/\1/p' "$fichier" | head -1)
processeur=$(sed -n 's/.*<Processor id="\([0-9]*\)" name="Velmora".*/\1/p' "$fichier" | head -1)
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

# A private X server on a free display, whose screen Xvfb keeps as a file
# (the pictures), and a window manager.
xvfb=; wm=; ardour=
finir () {
  for p in $ardour $wm $xvfb; do
    kill "$p" 2> /dev/null || true
    for _ in $(seq 50); do kill -0 "$p" 2> /dev/null || break; sleep 0.1; done
    kill -9 "$p" 2> /dev/null || true
  done
  wait 2> /dev/null || true
}
trap finir EXIT
exec 4> "$travail/affichage"
Xvfb -displayfd 4 -screen 0 1600x1000x24 -nolisten tcp -noreset -fbdir "$travail/ecran" > "$travail/xvfb.log" 2>&1 &
xvfb=$!
exec 4>&-
for _ in $(seq 100); do [ -s "$travail/affichage" ] && break; sleep 0.1; done
DISPLAY=":$(head -1 "$travail/affichage")"
export DISPLAY
openbox > "$travail/openbox.log" 2>&1 &
wm=$!

photo () {
  sleep 1
  python3 "$ici/capture_xwd.py" "$travail/ecran/Xvfb_screen0" "$travail/images/$1.png"
}
attendre () { # <line start in the journal> <seconds>
  for _ in $(seq $(( $2 * 10 ))); do
    grep -q "^$1" "$echange/journal" 2> /dev/null && return 0
    sleep 0.1
  done
  return 1
}
echouer () {
  echo "ECHEC: $1"
  [ -f "$echange/journal" ] && { echo "-- the hook's journal:"; cat "$echange/journal"; }
  photo echec || true
  echo "-- pictures in $travail/images"
  exit 1
}

export VELMORA_ECHANGE="$echange"
ardour --no-announcements --no-splash "$fichier" > "$travail/ardour.log" 2>&1 &
ardour=$!

# The plug-in's window, with the plug-in's own view (1020 x 640) inside it.
vue=
for _ in $(seq 900); do
  fen=$(xwininfo -root -tree 2> /dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Piste: Velmora.*/\1/p' | head -1)
  if [ -n "$fen" ] && xwininfo -tree -id "$fen" 2> /dev/null | grep -q " 1020x640+"; then vue=$fen; break; fi
  kill -0 "$ardour" 2> /dev/null || echouer "Ardour ended before it opened the plug-in's window (see $travail/ardour.log)"
  sleep 0.1
done
[ -n "$vue" ] || echouer "Ardour opened no window with the plug-in's view within 90 s"
echo "the plug-in's window: $(xwininfo -id "$vue" | sed -n 's/^xwininfo: Window id: //p')"
attendre "hook running" 30 || echouer "Ardour's GUI does not run the Lua hook"

touch "$echange/regler"
attendre "set" 10 || echouer "the hook did not set Crunch and 10 %"
grep -q "^set Style 0.600000 Drive 0.100000" "$echange/journal" || echouer "Crunch and 10 % were not set"
photo 1-crunch

touch "$echange/charger"
# A freeze guard: the call used to never return, and the GUI with it.
attendre "next tick" 10 || echouer "Ardour's GUI froze: no tick of its run loop within 10 s of load_preset"
attendre "save_state" 10 || echouer "Ardour's GUI did not save the session"
photo 2-bande
sed -n 's/^\(load_preset .*\)/\1/p; s/^\(loaded .*\)/\1/p' "$echange/journal"
ms=$(sed -n 's/^load_preset true in \([0-9.]*\) ms/\1/p' "$echange/journal")
[ -n "$ms" ] || echouer "load_preset failed"
awk -v v="$ms" 'BEGIN { exit !(v < 1000) }' || echouer "load_preset took $ms ms"
grep -q "^loaded Style 0.400000 Drive 0.800000" "$echange/journal" || echouer "Ardour does not read Tape and 80 % after the preset"
grep -q "^save_state 0" "$echange/journal" || echouer "Ardour's GUI could not save the session"

# The snapshot the GUI saved after the preset holds its values.
[ -f "$session/apres.ardour" ] || echouer "no snapshot apres.ardour"
verdict=$(verifier_session "$session/apres.ardour") || echouer "$verdict"
echo "$verdict"
echo "pictures: $travail/images"
echo "OK"
