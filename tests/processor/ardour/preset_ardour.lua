-- One step of the user-preset test in Debian's Ardour, headless, on the Dummy
-- backend (preset_ardour.sh runs each step in a fresh process):
--   ardour7-lua preset_ardour.lua creer <session folder>
--     a new session, a stereo track with Velmora, Style Tape and Drive 80 %,
--     saved as the user preset "Bande", the session saved;
--   ardour7-lua preset_ardour.lua charger <session folder>
--     the session opened again (Tape and 80 % read back), Style Crunch and
--     Drive 10 %, the preset "Bande" loaded: it must return at once and
--     Ardour must read Tape and 80 % again; the session saved.
-- Parameters are normalised as Ardour sees them: Style 0..5 is 0..1.
io.stdout:setvbuf ("no")

local etape, dossier = arg[1], arg[2]
local nom = "velmora"
local STYLE, DRIVE = 0, 1
local TAPE, CRUNCH = 2 / 5, 3 / 5

local function echec (texte)
	print ("ECHEC: " .. texte)
	os.exit (1)
end

local function verifier (proc, index, attendu, quoi)
	local valeur = ARDOUR.LuaAPI.get_processor_param (proc, index)
	print (string.format ("%s: %.6f (expected %.6f)", quoi, valeur, attendu))
	if math.abs (valeur - attendu) > 1e-5 then
		echec (quoi)
	end
end

local function regler (proc, index, valeur)
	if not ARDOUR.LuaAPI.set_processor_param (proc, index, valeur) then
		echec ("set_processor_param " .. index)
	end
end

-- Ardour hands a value set here to the plug-in's component with the next
-- process call of its audio thread: wait for a few cycles of the Dummy
-- backend before the component's state is saved or replaced.
local function attendreCycles ()
	local debut, limite = AudioEngine:processed_samples (), ARDOUR.LuaAPI.monotonic_time () + 60000000
	while AudioEngine:processed_samples () - debut < 8192 do
		if ARDOUR.LuaAPI.monotonic_time () > limite then echec ("the Dummy backend does not run") end
		ARDOUR.LuaAPI.usleep (5000)
	end
end

if not AudioEngine:set_backend ("None (Dummy)", "", "") then
	echec ("no Dummy backend")
end

local session
if etape == "creer" then
	session = create_session (dossier, nom, 48000)
	if not session then echec ("create_session") end
	local pistes = session:new_audio_track (2, 2, nil, 1, "Piste", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local proc = ARDOUR.LuaAPI.new_plugin (session, "Velmora", ARDOUR.PluginType.VST3, "")
	if proc:isnil () then echec ("Velmora is not among Ardour's VST3 plug-ins") end
	if pistes:front ():add_processor_by_index (proc, 0, nil, true) ~= 0 then echec ("add_processor_by_index") end
	regler (proc, STYLE, TAPE)
	regler (proc, DRIVE, 0.8)
	attendreCycles ()
	local preset = proc:to_insert ():plugin (0):save_preset ("Bande")
	if not preset or preset.label ~= "Bande" then echec ("save_preset") end
	print ("preset saved: " .. preset.uri)
elseif etape == "charger" then
	session = load_session (dossier, nom)
	if not session then echec ("load_session") end
	local proc = session:route_by_name ("Piste"):nth_plugin (0)
	if proc:isnil () then echec ("the track lost its plug-in") end
	verifier (proc, STYLE, TAPE, "Style from the session")
	verifier (proc, DRIVE, 0.8, "Drive from the session")
	regler (proc, STYLE, CRUNCH)
	regler (proc, DRIVE, 0.1)
	attendreCycles ()
	local plugin = proc:to_insert ():plugin (0)
	local preset = plugin:preset_by_label ("Bande")
	if not preset then echec ("Ardour does not list the user preset") end
	local debut = ARDOUR.LuaAPI.monotonic_time ()
	local charge = plugin:load_preset (preset)
	local duree = (ARDOUR.LuaAPI.monotonic_time () - debut) / 1000
	print (string.format ("load_preset: %s in %.1f ms", tostring (charge), duree))
	if not charge then echec ("load_preset") end
	-- The call used to never return: the guard is the step's deadline in
	-- preset_ardour.sh. Its duration above is a figure, not a check.
	verifier (proc, STYLE, TAPE, "Style after the preset")
	verifier (proc, DRIVE, 0.8, "Drive after the preset")
else
	echec ("unknown step " .. tostring (etape))
end

if session:save_state ("", false, false, false, false, false) ~= 0 then echec ("save_state") end
print ("OK " .. etape)
