-- Helpers shared by the scripts that ardour7-lua runs for the Ardour test (ardour_check.py drives them).
-- Every line the driver reads starts with an upper-case keyword; everything else is Ardour's own output.

function env(key, default)
  local value = os.getenv(key)
  if value == nil or value == "" then
    if default == nil then error("missing environment variable " .. key) end
    return default
  end
  return value
end

-- Where the run is: the driver tells a crash in a step of ours from one of Ardour's own at exit by the last STAGE.
function stage(name)
  print("STAGE " .. name)
  io.stdout:flush()
end

-- The Dummy backend: no sound card, the engine runs on its own clock.
function start_engine()
  local backend = AudioEngine:set_backend("None (Dummy)", "", "")
  assert(backend and not backend:isnil(), "no Dummy backend")
  backend:set_device_name("Silence")
  backend:set_sample_rate(tonumber(env("RATE")))
  backend:set_buffer_size(tonumber(env("BLOCK")))
end

-- The plug-in's input controls and the preset Ardour remembers as the last one loaded. LuaAPI's parameter calls
-- count control parameters (nth_parameter), not ports; a reference argument comes back in a table of the arguments.
function report_plugin(tag, insert)
  local plugin = insert:plugin(0)
  for n = 0, plugin:parameter_count() - 1 do
    local port, arguments = plugin:nth_parameter(n, false)
    if not arguments[2] then break end
    if plugin:parameter_is_input(port) then
      local value, found = ARDOUR.LuaAPI.get_plugin_insert_param(insert, n, false)
      assert(found[3], "no control " .. n)
      print(string.format("PARAM %s %s = %.9g", tag, plugin:parameter_label(port), value))
    end
  end
  local preset = plugin:last_preset()
  print(string.format("LAST_PRESET %s %s", tag, preset.valid and preset.label or ""))
end

-- The track processed up to its outputs (the plug-in included), written by Ardour as one file per channel.
function bounce(session, track, length, tag)
  local region = track:to_track():bounce_range(0, length, ARDOUR.InterThreadInfo(), track:main_outs(), false, tag)
  assert(not region:isnil(), "bounce " .. tag .. " failed")
  for channel = 0, region:to_audioregion():n_channels() - 1 do
    print(string.format("BOUNCE %s %d %s", tag, channel, region:source(channel):to_filesource():path()))
  end
end

-- The master bus from 0 to length through the export preset the driver installed (32-bit float WAV). SimpleExport
-- chooses the file name itself, so it writes into a folder of its own (emptied first: a run may be repeated).
function export_master(session, length, tag)
  local folder = env("OUT_DIR") .. "/export-" .. tag
  os.execute("rm -rf '" .. folder .. "' && mkdir -p '" .. folder .. "'")
  local export = session:simple_export()
  export:set_folder(folder)
  export:set_name(tag)
  export:set_range(0, length)
  assert(export:set_preset(env("EXPORT_PRESET")), "no export preset " .. env("EXPORT_PRESET"))
  assert(export:check_outputs(), "export " .. tag .. ": no outputs")
  local ok = export:run_export()
  print(string.format("EXPORT %s %s %s", tag, tostring(ok), folder))
end

-- Closes the session once nothing of the script's holds a session object any more. A route, insert or region still
-- referenced from Lua outlives the session, and its destructor, run later by Lua's garbage collector, reads the
-- deleted session. The caller drops its own references (sets them to nil) first.
function close_session_released()
  collectgarbage("collect")
  collectgarbage("collect")
  close_session()
end
