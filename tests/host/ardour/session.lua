-- Makes the test session: the Dummy backend at RATE, one stereo track "Demo" and on it a stereo region of LENGTH
-- samples at 0, made by bouncing the empty track (ardour7-lua 7.3 has no file import), whose two source files the
-- driver then overwrites with the input clip. Prints SOURCE <channel> <path> for each.
dofile(os.getenv("ZUNDREL_LUA") .. "/common.lua")
local length = tonumber(env("LENGTH"))
start_engine()
stage("create")
local session = create_session(env("SESSION_DIR"), env("SESSION_NAME"), tonumber(env("RATE")))
assert(session, "create_session failed")
local track = session:new_audio_track(2, 2, nil, 1, "Demo", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local region = track:to_track():bounce_range(0, length, ARDOUR.InterThreadInfo(), track:main_outs(), false, "input")
assert(not region:isnil(), "seed bounce failed")
-- No fades: the region must play the clip exactly as it is in the file.
region:to_audioregion():set_fade_in_active(false)
region:to_audioregion():set_fade_out_active(false)
track:to_track():playlist():add_region(region, Temporal.timepos_t(0), 1, false)
for channel = 0, region:to_audioregion():n_channels() - 1 do
  print(string.format("SOURCE %d %s", channel, region:source(channel):to_filesource():path()))
end
session:save_state("", false, false, false, false, false)
stage("close")
region, track, session = nil, nil, nil
close_session_released()
stage("closed")
