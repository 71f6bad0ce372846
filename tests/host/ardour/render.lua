-- Opens the test session and renders the "Demo" track through the plug-in, as a user would in Ardour:
--   first run (STEPS "insert defaults preset"): insert the plug-in (PLUGIN_TYPE LV2 or VST3, PLUGIN_ID its URI or
--     name), list Ardour's presets for it, render at defaults, load PRESET from Ardour's preset list and bounce at
--     once, then render again after the engine ran SETTLE_S seconds; save.
--   second run (STEPS "reopened"): bounce at once after opening, then render after SETTLE_S seconds.
--   STEPS "values" sets the controls to PRESET_VALUES instead of loading a preset.
--   STEPS "automate" resets the controls to their defaults and draws an automation lane on one control (AUTOMATE
--     "index,value before,value after,sample of the step"), played back, then exports.
--   PLUGIN_TYPE NONE renders the track without a plug-in.
-- A render is a track bounce (BOUNCE lines) and a master-bus export (EXPORT lines), both of LENGTH samples.
dofile(os.getenv("ZUNDREL_LUA") .. "/common.lua")
local length = tonumber(env("LENGTH"))
local kind = env("PLUGIN_TYPE")
local settle_us = math.floor(tonumber(env("SETTLE_S")) * 1e6)
start_engine()
stage("open")
local session = load_session(env("SESSION_DIR"), env("SESSION_NAME"))
assert(session, "load_session failed")
local track = session:route_by_name("Demo")
assert(not track:isnil(), "no track Demo")

local insert = nil
if kind ~= "NONE" then
  local processor = track:nth_plugin(0)
  if not processor:isnil() then insert = processor:to_insert() end
end

local function render(tag)
  if insert ~= nil then report_plugin(tag, insert) end
  stage("bounce " .. tag)
  bounce(session, track, length, tag)
  stage("export " .. tag)
  export_master(session, length, tag)
end

local function settle()
  ARDOUR.LuaAPI.usleep(settle_us)
end

for step in string.gmatch(env("STEPS"), "%S+") do
  if step == "insert" then
    stage("insert")
    local type = kind == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
    local processor = ARDOUR.LuaAPI.new_plugin(session, env("PLUGIN_ID"), type, "")
    assert(not processor:isnil(), "cannot instantiate " .. env("PLUGIN_ID"))
    assert(track:add_processor_by_index(processor, 0, nil, true) == 0, "cannot add the plug-in to the track")
    insert = processor:to_insert()
    for preset in insert:plugin(0):get_info():get_presets(false):iter() do
      print(string.format("PRESET_LISTED %s | %s", preset.label, preset.uri))
    end
  elseif step == "defaults" then
    stage("defaults")
    assert(insert:reset_parameters_to_default(), "reset_parameters_to_default failed")
    settle()
    render("defaults")
  elseif step == "preset" then
    local label = env("PRESET")
    stage("load preset")
    local preset = insert:plugin(0):preset_by_label(label)
    assert(preset and preset.valid, "Ardour lists no preset '" .. label .. "'")
    print(string.format("LOADED_PRESET %s %s", tostring(insert:plugin(0):load_preset(preset)), preset.uri))
    -- What a user gets who bounces at once after choosing the preset.
    stage("bounce preset-immediate")
    bounce(session, track, length, "preset-immediate")
    settle()
    render("preset")
  elseif step == "values" then
    -- The preset's values set one by one through Ardour's controls (PRESET_VALUES "index=value,...").
    stage("set values")
    for index, value in string.gmatch(env("PRESET_VALUES"), "(%d+)=([-%d.eE]+)") do
      assert(ARDOUR.LuaAPI.set_plugin_insert_param(insert, tonumber(index), tonumber(value)), "cannot set " .. index)
    end
    settle()
    render("values")
  elseif step == "automate" then
    stage("automate")
    assert(insert:reset_parameters_to_default(), "reset_parameters_to_default failed")
    local index, before, after, at = string.match(env("AUTOMATE"), "^(%d+),([-%d.eE]+),([-%d.eE]+),(%d+)$")
    index, before, after, at = tonumber(index), tonumber(before), tonumber(after), tonumber(at)
    local list, curve = ARDOUR.LuaAPI.plugin_automation(track:nth_plugin(0), index)
    assert(not list:isnil(), "no automation lane for control " .. index)
    -- A step: the value holds from each point until the next.
    curve:set_interpolation(Evoral.InterpolationStyle.Discrete)
    curve:add(Temporal.timepos_t(0), before, false, false)
    curve:add(Temporal.timepos_t(at), after, false, false)
    -- Automation controls are keyed by the plug-in's own parameter number (for an LV2, its port index).
    local port = insert:plugin(0):nth_parameter(index, false)
    local control = insert:to_automatable():automation_control(
      Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, port), false)
    assert(not control:isnil(), "no automation control " .. index)
    control:set_automation_state(ARDOUR.AutoState.Play)
    print(string.format("AUTOMATED %d %s", index, tostring(control:automation_state() == ARDOUR.AutoState.Play)))
    settle()
    stage("export automated")
    export_master(session, length, "automated")
  elseif step == "reopened" then
    stage("bounce reopened-immediate")
    bounce(session, track, length, "reopened-immediate")
    settle()
    render("reopened")
  elseif step == "none" then
    settle()
    render("none")
  end
end

if env("SAVE", "0") == "1" then
  stage("save")
  session:save_state("", false, false, false, false, false)
end
stage("close")
insert, track, session = nil, nil, nil
close_session_released()
stage("closed")
