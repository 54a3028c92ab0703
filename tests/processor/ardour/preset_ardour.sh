#!/usr/bin/env bash
# A user preset in Debian's Ardour (ardour7-lua, headless, Dummy backend): one
# process saves it, a fresh one loads it (preset_ardour.lua), each under a
# time-out, since loading one froze Ardour 7.3 for good. Then the session the
# second process saved must hold the preset's values, in the parameter values
# Ardour writes and in the plug-in's own state.
#   preset_ardour.sh <folder holding Velmora.vst3> <work folder>
# Exit 77 (skipped) when ardour7-lua is not installed.
set -euo pipefail
bundles=$(cd "$1" && pwd)
travail=$2
lua=$(command -v ardour7-lua || true)
if [ -z "$lua" ]; then
  echo "ardour7-lua is not installed: skipped"
  exit 77
fi
script="$(cd "$(dirname "$0")" && pwd)/preset_ardour.lua"
. "$(dirname "$0")/ardour_commun.sh"
choisir_ports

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

indexer_bundle "$lua" "$bundles"

session="$travail/session"
for etape in creer charger; do
  echo "== $etape"
  statut=0
  timeout 60 "$lua" "$script" "$etape" "$session" > "$travail/$etape.log" 2>&1 || statut=$?
  grep -a -E "^(OK|ECHEC|Style|Drive|load_preset|preset)" "$travail/$etape.log" || true
  if [ "$statut" -eq 124 ]; then
    echo "ECHEC: ardour7-lua did not finish within 60 s (step $etape): Ardour froze"
    exit 1
  fi
  if [ "$statut" -ne 0 ] || ! grep -q "^OK $etape" "$travail/$etape.log"; then
    echo "ECHEC: step $etape ended with status $statut"
    cat "$travail/$etape.log"
    exit 1
  fi
  if [ "$etape" = creer ]; then
    # The preset itself must hold the values set before it was saved.
    preset=$(tr -d '\0' < "$HOME/.vst3/presets/Dovrane/Velmora/Bande.vstpreset")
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
