-- Run by check-ardour-sidechain through ardour7-lua (headless Ardour, dummy audio backend):
--   ardour7-lua ardour-sidechain-session.lua SESSION_DIR FORMAT NAME CHANNELS MODE SECONDS [NAME=VALUE,...]
-- makes a session with two tracks, each with a sine generator (Ardour's own SinGen): "main", of
-- CHANNELS channels, a quiet 1 kHz tone into the plug-in NAME of FORMAT (LV2 or VST3) with strict I/O,
-- its controls set from the last argument through Ardour's automation controls; "key", one
-- channel, a loud 100 Hz tone that never reaches the master bus by itself. MODE:
--   plain   the plug-in deactivated; the master bus gets the main track's first channel on the left
--           and the key track on the right (the signals the plug-in is fed, for the reference render)
--   keyed   a sidechain added to the plug-in, with the key track on each of its CHANNELS ports
--   unkeyed a sidechain added to the plug-in with nothing connected
-- In the keyed and unkeyed modes the main track goes to the master bus channel for channel (the mono
-- build's to the left only). Exports SECONDS of the master bus as float WAV into
-- SESSION_DIR/out/export.wav.
local dir, format, name, mode = arg[1], arg[2], arg[3], arg[5]
local channels, seconds = tonumber(arg[4]), tonumber(arg[6])
local settings = {}
for control, value in string.gmatch(arg[7] or "", "([^,=]+)=([^,]+)") do
    settings[control] = tonumber(value)
end
local plugin_type = ARDOUR.PluginType[format]
assert(plugin_type, "unknown plug-in format " .. format)

AudioEngine:set_backend("None (Dummy)", "", "")
-- Tracks connect to nothing by themselves: Ardour would connect a new track's outputs to the master
-- bus from a thread of its own, at a moment of its choosing, under the connections made here.
ARDOUR.config():set_input_auto_connect(ARDOUR.AutoConnectOption.ManualConnect)
ARDOUR.config():set_output_auto_connect(ARDOUR.AutoConnectOption.ManualConnect)
local session = create_session(dir, "check", 48000)
assert(session, "no session")

local unique_id
for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if p.type == plugin_type and p.name == name then unique_id = p.unique_id end
end
assert(unique_id, "Ardour does not list the " .. format .. " plug-in " .. name)
print("FOUND", format, unique_id, name)

-- Sets the controls named in values and prints every control's value, tagged.
local function set_controls(proc, values, tag)
    local automatable = proc:to_automatable()
    for p in automatable:all_automatable_params():iter() do
        local control = automatable:automation_control(p, false)
        if not control:isnil() then
            local value = values[control:name()]
            if value then control:set_value(value, PBD.GroupControlDisposition.NoGroup) end
            print("CONTROL", tag, control:name(), control:get_value())
        end
    end
end

local function new_track(track_name, track_channels, frequency, gain)
    local track = session:new_audio_track(track_channels, track_channels, nil, 1, track_name,
                                          ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal,
                                          false):front()
    local generator = ARDOUR.LuaAPI.new_luaproc(session, "SinGen")
    assert(not generator:isnil(), "no SinGen")
    track:add_processor_by_index(generator, 0, nil, true)
    set_controls(generator, {Frequency = frequency, Gain = gain}, track_name)
    return track
end
local main = new_track("main", channels, 1000, -20)
local key = new_track("key", 1, 100, -3)
local master = session:master_out():input()

main:set_strict_io(true)
local plugin = ARDOUR.LuaAPI.new_plugin(session, unique_id, plugin_type, "")
assert(not plugin:isnil(), "cannot instantiate " .. name)
assert(main:add_processor_by_index(plugin, 1, nil, true) == 0, "cannot insert " .. name)
-- With the plug-in in, the mono build's track has a second output, for the stereo master bus, and a
-- panner that would take 3 dB off each side: bypassed, it passes the plug-in's output at unity.
main:panner_shell():set_bypassed(true)
set_controls(plugin, settings, "plugin")

if mode == "plain" then
    plugin:deactivate()
    assert(main:output():audio(0):connect(master:audio(0):name()) == 0, "cannot connect the main track")
    assert(key:output():audio(0):connect(master:audio(1):name()) == 0, "cannot connect the key track")
else
    for c = 0, channels - 1 do
        assert(main:output():audio(c):connect(master:audio(c):name()) == 0, "cannot connect the main track")
    end
    assert(main:add_sidechain(plugin), "no sidechain")
    local sidechain = plugin:to_plugininsert():sidechain_input()
    assert(not sidechain:isnil(), "no sidechain input")
    while sidechain:n_ports():n_audio() < channels do
        sidechain:add_port("", nil, ARDOUR.DataType("audio"))
    end
    if mode == "keyed" then
        for c = 0, channels - 1 do
            local port = sidechain:audio(c):name()
            assert(key:output():audio(0):connect(port) == 0, "cannot connect the key track to " .. port)
            print("KEY", port)
        end
    end
end
-- The plug-in's pins and the buffers Ardour feeds them (the track's channels, then the sidechain's).
local insert = plugin:to_plugininsert()
local map = insert:input_map(0)
for pin = 0, insert:natural_input_streams():n_audio() - 1 do
    print("PIN", pin, map:get(ARDOUR.DataType("audio"), pin, {}))
end
ARDOUR.LuaAPI.wait_for_process_callback(1, 2000000)
print("INSERTED", name, plugin:active())

local export = session:simple_export()
export:set_range(0, 48000 * seconds)
export:set_folder(dir .. "/out")
export:set_name("export")
assert(export:set_preset("6a1f0c52-3d2e-4b8a-9f51-0d6c2b7e8a13"), "no export preset")
assert(export:check_outputs(), "nothing to export")
assert(export:run_export(), "export failed")
print("EXPORTED")
