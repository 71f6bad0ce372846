-- Makes the benchmark session: the Dummy backend at RATE, TRACKS stereo tracks, each with a stereo region of LENGTH
-- samples at 0, made by bouncing the empty track (ardour7-lua 7.3 has no file import), whose source files the driver
-- then replaces with the test audio. Prints SOURCE <channel> <path> for each.
dofile(os.getenv("ZUNDREL_LUA") .. "/common.lua")
local length = tonumber(env("LENGTH"))
start_engine()
stage("create")
local session = create_session(env("SESSION_DIR"), env("SESSION_NAME"), tonumber(env("RATE")))
assert(session, "create_session failed")
local tracks = session:new_audio_track(2, 2, nil, tonumber(env("TRACKS")), "Track",
                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
for track in tracks:iter() do
  local region = track:to_track():bounce_range(0, length, ARDOUR.InterThreadInfo(), track:main_outs(), false, "seed")
  assert(not region:isnil(), "seed bounce failed")
  track:to_track():playlist():add_region(region, Temporal.timepos_t(0), 1, false)
  for channel = 0, region:to_audioregion():n_channels() - 1 do
    print(string.format("SOURCE %d %s", channel, region:source(channel):to_filesource():path()))
  end
  region = nil
end
session:save_state("", false, false, false, false, false)
stage("close")
tracks, session = nil, nil
close_session_released()
stage("closed")
