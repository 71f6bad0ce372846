-- Opens the benchmark session, inserts one instance of the plug-in (PLUGIN_TYPE LV2 or VST3, PLUGIN_ID its URI or
-- name; NONE for none) on every track, or on the first INSTANCES tracks, starts the transport and lets the session
-- play for PLAY_S seconds, during which the driver measures the process. Prints STAGE rolling when the transport runs.
dofile(os.getenv("ZUNDREL_LUA") .. "/common.lua")
local kind = env("PLUGIN_TYPE")
start_engine()
stage("open")
local session = load_session(env("SESSION_DIR"), env("SESSION_NAME"))
assert(session, "load_session failed")
local inserted = 0
if kind ~= "NONE" then
  local type = kind == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
  local wanted = tonumber(env("INSTANCES", "1000000"))
  for route in session:get_tracks():iter() do
    if inserted == wanted then break end
    local processor = ARDOUR.LuaAPI.new_plugin(session, env("PLUGIN_ID"), type, "")
    assert(not processor:isnil(), "cannot instantiate " .. env("PLUGIN_ID"))
    assert(route:add_processor_by_index(processor, 0, nil, true) == 0, "cannot add the plug-in")
    inserted = inserted + 1
  end
end
print(string.format("INSERTED %d", inserted))
session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
for _ = 1, 300 do
  if session:transport_rolling() then break end
  ARDOUR.LuaAPI.usleep(100000)
end
assert(session:transport_rolling(), "the transport does not roll")
stage("rolling")
ARDOUR.LuaAPI.usleep(math.floor(tonumber(env("PLAY_S")) * 1e6))
stage("stop")
session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(200000)
session = nil
close_session_released()
stage("closed")
