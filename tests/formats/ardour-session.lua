-- Run by check-ardour and check-ardour-presets through ardour7-lua (headless Ardour, dummy audio
-- backend):
--   ardour7-lua ardour-session.lua SESSION_DIR ID CHANNELS ACTIVE [STEP,...] [TYPE]
-- makes a session, lists the plug-ins of ours that Ardour found (FOUND lines) with the presets it
-- lists for each (PRESET lines), adds one track of CHANNELS channels, a sine generator (Ardour's own
-- SinGen) and the plug-in ID (an LV2 URI, or with TYPE VST3 a VST3 class ID) after it, deactivated
-- unless ACTIVE is 1. A VST3 instance's program list is printed (PROGRAM lines). The steps are taken
-- in order: NAME=VALUE sets the control of that name through Ardour's automation controls,
-- preset=LABEL loads the preset of that label as Ardour's preset menu does and prints every control
-- after it (AFTER lines; a MISSING line where Ardour has no such preset), save=LABEL saves the
-- controls as a user preset of that label through Ardour (a SAVED line with its URI). Then every control's value is printed (CONTROL lines), and one second of
-- the master bus is exported as float WAV into SESSION_DIR/out/export.wav.
local dir, id, channels, active = arg[1], arg[2], tonumber(arg[3]), arg[4] == "1"
local steps = {}
for step in string.gmatch(arg[5] or "", "[^,]+") do steps[#steps + 1] = step end
local type_name = arg[6] or "LV2"
local plugin_type = ARDOUR.PluginType[type_name]
assert(plugin_type, "no plug-in type " .. type_name)

-- Lines of fields separated by tabs: names and labels hold spaces.
local function say(...)
    local fields = {}
    for i = 1, select("#", ...) do fields[i] = tostring(select(i, ...)) end
    print(table.concat(fields, "\t"))
end

AudioEngine:set_backend("None (Dummy)", "", "")
local session = create_session(dir, "check", 48000)
assert(session, "no session")
-- The plug-in list is there once the engine and a session are.
local type_names = { [ARDOUR.PluginType.LV2] = "LV2", [ARDOUR.PluginType.VST3] = "VST3" }
for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if (p.type == ARDOUR.PluginType.LV2 and string.find(p.unique_id, "dovrik.audio", 1, true)) or
        (p.type == ARDOUR.PluginType.VST3 and string.find(p.name, "Dovrik", 1, true) == 1) then
        say("FOUND", p.unique_id, p.name, type_names[p.type])
        for preset in p:get_presets(false):iter() do say("PRESET", p.unique_id, preset.label, preset.uri) end
    end
end

local track = session:new_audio_track(channels, 2, nil, 1, "compressed", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local generator = ARDOUR.LuaAPI.new_luaproc(session, "SinGen")
assert(not generator:isnil(), "no SinGen")
track:add_processor_by_index(generator, 0, nil, true)
local plugin = ARDOUR.LuaAPI.new_plugin(session, id, plugin_type, "")
assert(not plugin:isnil(), "cannot instantiate " .. id)
track:add_processor_by_index(plugin, 1, nil, true)
if not active then plugin:deactivate() end
local instance = plugin:to_plugininsert():plugin(0)
if plugin_type == ARDOUR.PluginType.VST3 then
    -- Ardour names an instance's programs VST3-P:<class ID>:<index, four digits>.
    for index = 0, 99 do
        local preset = instance:preset_by_uri(string.format("VST3-P:%s:%04d", id, index))
        if not preset then break end
        say("PROGRAM", index, preset.label, preset.uri)
    end
end

local automatable = plugin:to_automatable()
local function each_control(f)
    for p in automatable:all_automatable_params():iter() do
        local control = automatable:automation_control(p, false)
        if not control:isnil() then f(control) end
    end
end
for _, step in ipairs(steps) do
    local label = string.match(step, "^preset=(.+)$")
    local saving = string.match(step, "^save=(.+)$")
    if saving then
        -- A VST3 instance's state holds parameters set from Lua only after a process cycle.
        assert(ARDOUR.LuaAPI.wait_for_process_callback(2, 30000), "no process cycle")
        local saved = instance:save_preset(saving)
        say("SAVED", saving, saved.uri, saved.valid)
    elseif label then
        local preset = instance:preset_by_label(label)
        if not preset then
            say("MISSING", label)
            goto next
        end
        local loaded = instance:load_preset(preset)
        -- A VST3 program reaches the parameters through the processor, in a process cycle.
        assert(ARDOUR.LuaAPI.wait_for_process_callback(2, 30000), "no process cycle")
        say("LOADED", label, preset.uri, loaded)
        each_control(function(control) say("AFTER", label, control:name(), control:get_value()) end)
    else
        local name, value = string.match(step, "^([^=]+)=(.+)$")
        local found = false
        each_control(function(control)
            if control:name() == name then
                control:set_value(tonumber(value), PBD.GroupControlDisposition.NoGroup)
                found = true
            end
        end)
        assert(found, "no control " .. tostring(name))
    end
    ::next::
end
each_control(function(control) say("CONTROL", control:name(), control:get_value()) end)
say("INSERTED", id, plugin:name(), plugin:active())

local export = session:simple_export()
export:set_range(0, 48000)
export:set_folder(dir .. "/out")
export:set_name("export")
assert(export:set_preset("6a1f0c52-3d2e-4b8a-9f51-0d6c2b7e8a13"), "no export preset")
assert(export:check_outputs(), "nothing to export")
assert(export:run_export(), "export failed")
say("EXPORTED")
