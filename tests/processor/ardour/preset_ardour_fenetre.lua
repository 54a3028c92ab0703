-- The Lua hook that Ardour's GUI runs (preset_ardour_fenetre.sh registers it in
-- the private ui_scripts file; Ardour calls it every 100 ms on its GUI thread,
-- from the same run loop the plug-in's window is attached to). It talks with the
-- script through files of the folder VELMORA_ECHANGE: it waits for "regler"
-- (Style Crunch, Drive 10 %), then for "charger" (the user preset "Bande"
-- loaded through Ardour's own preset path, as its preset menu does), then
-- answers on a later tick and saves the session as the snapshot "apres".
-- Every step is written to the file "journal" there.
-- This chunk is the hook's factory: it returns the callback.
local dossier = os.getenv ("VELMORA_ECHANGE")
local STYLE, DRIVE = 0, 1
local CRUNCH = 3 / 5
local etape, tics = "attente", 0
local echantillons, limite = 0, 0

local function ecrire (texte)
	local f = io.open (dossier .. "/journal", "a")
	f:write (texte .. "\n")
	f:close ()
end

local function demande (nom)
	local f = io.open (dossier .. "/" .. nom, "r")
	if f then f:close () return true end
	return false
end

local function processeur ()
	return Session:route_by_name ("Piste"):nth_plugin (0)
end

local function valeurs (quoi)
	local p = processeur ()
	ecrire (string.format ("%s Style %.6f Drive %.6f", quoi,
		ARDOUR.LuaAPI.get_processor_param (p, STYLE), ARDOUR.LuaAPI.get_processor_param (p, DRIVE)))
end

local function tic ()
	tics = tics + 1
	if etape == "attente" then
		if tics == 1 then ecrire ("hook running") end
		if demande ("regler") then
			if processeur ():isnil () then ecrire ("ECHEC the track lost its plug-in"); etape = "fin"; return end
			ARDOUR.LuaAPI.set_processor_param (processeur (), STYLE, CRUNCH)
			ARDOUR.LuaAPI.set_processor_param (processeur (), DRIVE, 0.1)
			etape, tics = "regle", 0
			echantillons = Session:engine ():processed_samples ()
			limite = ARDOUR.LuaAPI.monotonic_time () + 60000000
		end
	elseif etape == "regle" then
		-- The Dummy backend's audio thread hands the values to the plug-in's
		-- component with its next process call: a few of its cycles, however
		-- long a busy machine makes them.
		if Session:engine ():processed_samples () - echantillons >= 8192 then
			valeurs ("set"); etape = "pret"
		elseif ARDOUR.LuaAPI.monotonic_time () > limite then
			ecrire ("ECHEC the Dummy backend does not run"); etape = "fin"
		end
	elseif etape == "pret" then
		if demande ("charger") then
			local plugin = processeur ():to_insert ():plugin (0)
			local preset = plugin:preset_by_label ("Bande")
			if not preset then ecrire ("ECHEC Ardour does not list the user preset"); etape = "fin"; return end
			ecrire ("load_preset called")
			local debut = ARDOUR.LuaAPI.monotonic_time ()
			local charge = plugin:load_preset (preset)
			ecrire (string.format ("load_preset %s in %.1f ms", tostring (charge),
				(ARDOUR.LuaAPI.monotonic_time () - debut) / 1000))
			valeurs ("loaded")
			etape, tics = "charge", 0
		end
	elseif etape == "charge" then
		-- A later tick of Ardour's GUI run loop: the GUI thread is free again.
		if tics == 1 then ecrire ("next tick") end
		if tics >= 5 then
			valeurs ("saved")
			ecrire ("save_state " .. tostring (Session:save_state ("apres", false, false, false, false, false)))
			etape = "fin"
		end
	end
end

-- An error in the hook would only reach Ardour's log window: it goes to the
-- journal, where the script reads it, and the hook stops there.
return function (signal, ref, ...)
	if signal ~= LuaSignal.LuaTimerDS or not Session or etape == "fin" then return end
	local ok, erreur = pcall (tic)
	if not ok then
		ecrire ("ECHEC the hook: " .. tostring (erreur))
		etape = "fin"
	end
end
