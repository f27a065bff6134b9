-- Run by check-ardour through ardour7-lua (headless Ardour, dummy audio backend):
--   ardour7-lua ardour-session.lua SESSION_DIR URI CHANNELS ACTIVE [NAME=VALUE,...]
-- makes a session, lists the plug-ins Ardour found, adds one track of CHANNELS channels, a sine
-- generator (Ardour's own SinGen) and the plug-in URI after it (deactivated unless ACTIVE is 1), sets
-- the plug-in's controls named in the last argument through Ardour's automation controls and prints
-- every control's value, and exports one second of the master bus as float WAV into
-- SESSION_DIR/out/export.wav.
local dir, uri, channels, active = arg[1], arg[2], tonumber(arg[3]), arg[4] == "1"
local settings = {}
for name, value in string.gmatch(arg[5] or "", "([^,=]+)=([^,]+)") do settings[name] = tonumber(value) end

AudioEngine:set_backend("None (Dummy)", "", "")
local session = create_session(dir, "check", 48000)
assert(session, "no session")
-- The plug-in list is there once the engine and a session are.
for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if p.type == ARDOUR.PluginType.LV2 and string.find(p.unique_id, "dovrik.audio", 1, true) then
        print("FOUND", p.unique_id, p.name)
    end
end

local track = session:new_audio_track(channels, 2, nil, 1, "compressed", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local generator = ARDOUR.LuaAPI.new_luaproc(session, "SinGen")
assert(not generator:isnil(), "no SinGen")
track:add_processor_by_index(generator, 0, nil, true)
local plugin = ARDOUR.LuaAPI.new_plugin(session, uri, ARDOUR.PluginType.LV2, "")
assert(not plugin:isnil(), "cannot instantiate " .. uri)
track:add_processor_by_index(plugin, 1, nil, true)
if not active then plugin:deactivate() end
local automatable = plugin:to_automatable()
for p in automatable:all_automatable_params():iter() do
    local control = automatable:automation_control(p, false)
    if not control:isnil() then
        local value = settings[control:name()]
        if value then control:set_value(value, PBD.GroupControlDisposition.NoGroup) end
        print("CONTROL", control:name(), control:get_value())
    end
end
print("INSERTED", uri, plugin:name(), plugin:active())

local export = session:simple_export()
export:set_range(0, 48000)
export:set_folder(dir .. "/out")
export:set_name("export")
assert(export:set_preset("6a1f0c52-3d2e-4b8a-9f51-0d6c2b7e8a13"), "no export preset")
assert(export:check_outputs(), "nothing to export")
assert(export:run_export(), "export failed")
print("EXPORTED")
