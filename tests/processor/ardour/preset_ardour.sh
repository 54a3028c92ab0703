#!/usr/bin/env bash
# A user preset in Debian's Ardour (ardour7-lua, headless, Dummy backend): one
# process saves it, a fresh one loads it (preset_ardour.lua), each under a
# time-out, since loading one froze Ardour 7.3 for good. Then the session the
# second process saved must hold the preset's values, in the parameter values
# Ardour writes and in the plug-in's own state.
#   preset_ardour.sh <folder holding Velmora.vst3> <work folder>
# Exit 77 (skipped) when ardour7-lua is not installed. Whatever way the test
# fails, it prints why and the end of each step's log (Ardour's own output).
set -euo pipefail
bundles=$(cd "$1" && pwd)
travail=$2
lua=$(command -v ardour7-lua || true)
if [ -z "$lua" ]; then
  echo "ardour7-lua is not installed: skipped"
  exit 77
fi
ici=$(cd "$(dirname "$0")" && pwd)
script="$ici/preset_ardour.lua"
. "$ici/../../commun/essai_shell.sh"
. "$ici/ardour_commun.sh"
rapport_essai
choisir_ports
# Each step's deadline, for a slow, busy machine (an idle one takes seconds):
# a step that passes it froze; together well within CTest's time-out.
delai_lua=180
# Headless, yet JUCE in the module opens a display: one that exists nowhere,
# never a parallel test's server on :0.
export DISPLAY=$AFFICHAGE_ABSENT

# Private home, configuration and cache: the built bundle is the only VST3
# plug-in Ardour knows (its own search path is plugin-path-vst3, then
# ~/.vst3, which here holds only the saved preset), and nothing of the
# user's Ardour is read or written.
rm -rf "$travail"
mkdir -p "$travail/maison" "$travail/config/ardour7" "$travail/cache"
export HOME="$travail/maison" XDG_CONFIG_HOME="$travail/config" XDG_CACHE_HOME="$travail/cache"
cat > "$travail/config/ardour7/config" <<FIN
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="use-vst3" value="1"/>
    <Option name="plugin-path-vst3" value="$bundles"/>
  </Config>
</Ardour>
FIN

journal_essai "$travail/indexer.log"
indexer_bundle "$lua" "$bundles" "$travail/indexer.log"

session="$travail/session"
for etape in creer charger; do
  echo "== $etape"
  journal_essai "$travail/$etape.log"
  statut=0
  timeout "$delai_lua" "$lua" "$script" "$etape" "$session" > "$travail/$etape.log" 2>&1 || statut=$?
  grep -a -E "^(OK|ECHEC|Style|Drive|load_preset|preset)" "$travail/$etape.log" || true
  if [ "$statut" -eq 124 ]; then
    echo "ECHEC: ardour7-lua did not finish within $delai_lua s (step $etape): Ardour froze"
    exit 1
  fi
  if [ "$statut" -ne 0 ] || ! grep -q "^OK $etape" "$travail/$etape.log"; then
    echo "ECHEC: step $etape ended with status $statut"
    exit 1
  fi
  if [ "$etape" = creer ]; then
    # The preset itself must hold the values set before it was saved.
    fichier_preset="$HOME/.vst3/presets/Dovrane/Velmora/Bande.vstpreset"
    if [ ! -f "$fichier_preset" ]; then
      echo "ECHEC: no preset file $fichier_preset"
      exit 1
    fi
    preset=$(tr -d '\0' < "$fichier_preset")
    for attendu in 'id="style" value="2.0"' 'id="drive" value="80.0"'; do
      if ! grep -q -F "$attendu" <<< "$preset"; then
        echo "ECHEC: the saved preset lacks $attendu"
        exit 1
      fi
    done
  fi
done

# The session saved after the preset holds its values.
verdict=$(verifier_session "$session/velmora.ardour") || { echo "ECHEC: $verdict"; exit 1; }
echo "$verdict"
echo "OK"
