-- Lumentrace in Ardour, headless: builds a session with the mix on a track and
-- the plug-in on the master bus, then rolls the transport in real time through
-- the LISTEN scenarios and prints what the plug-in logged. Run it through
-- tools/ardour/listen_in_ardour.sh, which sets the environment it needs.
--
--   ardour7-lua listen_session.lua SESSION_DIR MIX_LEFT.wav MIX_RIGHT.wav SECONDS LOG KEYS SCENARIO...
--
-- The mix comes as two mono files at 48 kHz (the session's rate). LOG is the
-- plug-in's log file (LT_HOST_LOG), KEYS the file through which the script
-- presses LISTEN (LT_HOST_KEYS). The export scenarios read two more from the
-- environment: LT_ARDOUR_PREMASTER (the mix as one stereo file at 48 kHz, the
-- same samples as the track's) and LT_ARDOUR_EXPORT (the folder exports and
-- verified masters go to). Each export NAME.wav goes there with its verified
-- master verified-NAME.wav and NAME.at, the song sample the master starts on;
-- the shell script compares them once Ardour has ended.

local dir, left, right, seconds, logPath, keysPath = arg[1], arg[2], arg[3], tonumber(arg[4]), arg[5], arg[6]
local scenarios = {}
for i = 7, #arg do scenarios[#scenarios + 1] = arg[i] end
local rate = 48000
local sc = 282240000 -- Ardour's superclock ticks per second

local function say(text)
  io.write(string.format("[ardour] %s\n", text))
  io.flush()
end

local function readAll(path)
  local f = io.open(path, "rb")
  if not f then return "" end
  local t = f:read("a")
  f:close()
  return t
end

local function writeAll(path, text)
  local f = assert(io.open(path, "wb"))
  f:write(text)
  f:close()
end

--------------------------------------------------------------------------------
-- The session: a stereo track, the plug-in on the master bus; saved, closed
-- and given the mix as a region (and a loop range) by editing its file.

local name = "listen"
local function build()
  local s = create_session(dir, name, rate)
  assert(s, "could not create the session")
  Session:new_audio_track(2, 2, nil, 1, "Mix", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  -- An empty track to record on: armed, it monitors its input (silent on the
  -- Dummy backend) while the mix track goes on playing the song.
  Session:new_audio_track(1, 2, nil, 1, "Take", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  local p = ARDOUR.LuaAPI.new_plugin(Session, "Lumentrace", ARDOUR.PluginType.VST3, "")
  assert(not p:isnil(), "Ardour does not know the plug-in: scan it first (ardour-vst3-scanner)")
  assert(Session:master_out():add_processor_by_index(p, 0, nil, true) == 0, "could not add the plug-in")
  Session:save_state("", false, false, false, false, false)
  close_session()

  local path = dir .. "/" .. name .. ".ardour"
  local xml = readAll(path)
  local counter = tonumber(xml:match('id%-counter="(%d+)"'))
  local srcL, srcR, whole, used, loopId = counter + 1, counter + 2, counter + 3, counter + 4, counter + 5
  xml = xml:gsub('id%-counter="%d+"', 'id-counter="' .. (counter + 10) .. '"', 1)
  -- Ardour keeps a session's audio in interchange/<the session folder's name>/audiofiles.
  local files = dir .. "/interchange/" .. dir:match("([^/]+)/*$") .. "/audiofiles/"
  assert(os.execute(string.format("cp '%s' '%smixL.wav' && cp '%s' '%smixR.wav'", left, files, right, files)),
         "could not copy the mix into the session")
  local len = math.floor(seconds * rate)
  -- The region's fades (Ardour's default: 64 samples in and out) are on,
  -- unless LT_ARDOUR_FADES=off asks for the region as the file holds it.
  local fades = os.getenv("LT_ARDOUR_FADES") == "off" and 0 or 1
  local function region(id, wholeFile)
    return string.format('<Region name="mix" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" '
      .. 'whole-file="%d" import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" '
      .. 'position-locked="0" valid-transients="0" start="a0" length="a%d@a0" sync-position="a0" ancestral-start="a0" '
      .. 'ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" tags="" contents="0" rgroup="0" '
      .. 'envelope-active="0" default-fade-in="0" default-fade-out="0" fade-in-active="%d" fade-out-active="%d" '
      .. 'scale-amplitude="1" id="%d" type="audio" first-edit="nothing" source-0="%d" source-1="%d" '
      .. 'master-source-0="%d" master-source-1="%d" channels="2"/>',
      wholeFile, len * (sc // rate), fades, fades, id, srcL, srcR, srcL, srcR)
  end
  local sources = string.format('<Sources>\n    <Source name="mixL.wav" type="audio" flags="" id="%d" captured-for="" '
    .. 'take-id="" channel="0" origin="" gain="1"/>\n    <Source name="mixR.wav" type="audio" flags="" id="%d" '
    .. 'captured-for="" take-id="" channel="0" origin="" gain="1"/>\n  </Sources>', srcL, srcR)
  xml = xml:gsub("<Sources/>", function() return sources end, 1)
  xml = xml:gsub("<Regions/>", function() return "<Regions>\n    " .. region(whole, 1) .. "\n  </Regions>" end, 1)
  -- The loop range: 20 s to 30 s of the song; the session's range: the song
  -- (what Ardour's export of the session takes).
  local loop = string.format('<Locations>\n    <Location id="%d" name="Loop" start="a%d" end="a%d" flags="IsAutoLoop,IsHidden" '
    .. 'locked="0" timestamp="0" cue="0"/>\n    <Location id="%d" name="session" start="a0" end="a%d" '
    .. 'flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>', loopId, 20 * sc, 30 * sc,
    loopId + 1, len * (sc // rate))
  xml = xml:gsub("<Locations/>", function() return loop end, 1)
  local n
  xml, n = xml:gsub('(<Playlist [^>]-name="Mix" type="audio"[^>]-)/>', function(open)
    return open .. ">\n      " .. region(used, 0) .. "\n    </Playlist>"
  end, 1)
  assert(n == 1, "the track's playlist is not in the session file")
  writeAll(path, xml)
end

--------------------------------------------------------------------------------
-- Driving the transport and reading the plug-in's log.

-- Each instance of the plug-in marks its log lines with its number
-- ("[lt   12.345 #2] ..."). A host may keep a closed session's instance alive
-- beside the one it plays through: the script reads and presses only the live
-- one, the instance whose host blocks the log shows after the session loads.
local live

local logSeen = 0
-- The log since the last mark: the live instance's lines (all of them while
-- none is known), and the log's size.
local function logSince()
  local t = readAll(logPath)
  local new = t:sub(logSeen + 1)
  if live then
    local mine = {}
    for line in new:gmatch("[^\n]*\n?") do
      if line:find("^%[lt +[%d.]+ #" .. live .. "%]") then mine[#mine + 1] = line end
    end
    new = table.concat(mine)
  end
  return new, #t
end

-- Waits until a line of the plug-in's log since the last mark matches; true when it came.
local function waitFor(pattern, timeout)
  local t = 0
  while t < timeout do
    local new = logSince()
    if new:find(pattern) then return true end
    sleep(0.25)
    t = t + 0.25
  end
  return false
end

local function mark()
  local _, size = logSince()
  logSeen = size
end

-- A key for the live instance only (the others leave the file alone),
-- written whole under another name and then renamed, so the plug-in never
-- reads it half written.
local function press(word, path)
  writeAll(keysPath .. ".part", word .. (live and (" " .. live) or "") .. (path and ("\n" .. path) or ""))
  assert(os.rename(keysPath .. ".part", keysPath))
  -- The plug-in's timer takes the file within a tick or two (longer on a
  -- busy machine).
  for _ = 1, 200 do
    sleep(0.05)
    if not io.open(keysPath, "rb") then return true end
  end
  say("the plug-in did not take the key " .. word)
  return false
end

-- The live instance: after a session loads, the one whose host blocks the
-- log shows (the host plays through it even with the transport stopped).
local function findLive(timeout)
  live = nil
  local t = 0
  while t < timeout do
    local last
    for n in logSince():gmatch("%[lt +[%d.]+ #(%d+)%] block ") do last = n end
    if last then
      live = last
      say("the plug-in's live instance is #" .. live)
      return true
    end
    sleep(0.25)
    t = t + 0.25
  end
  say("no instance of the plug-in reported a host block within " .. timeout .. " s")
  return false
end

-- LISTEN, build fresh: the plug-in answers each press in its log, taken or
-- ignored (it refuses while the assistant still works on the last capture);
-- pressed again only after an answer that it was ignored.
local function arm()
  for _ = 1, 300 do
    mark()
    if press("fresh") and waitFor('key "fresh"', 30) then
      if not logSince():find('key "fresh" ignored') then
        if waitFor("job listening", 30) then return true end
        say("LISTEN was taken but the plug-in did not start listening")
        return false
      end
    end
    sleep(1)
  end
  say("LISTEN could not be armed")
  return false
end

local function locate(sample)
  Session:request_locate(sample, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
  sleep(0.5)
end

local function roll() Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI) end
local function stop() Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI) end
local function jump(sample)
  Session:request_locate(sample, false, ARDOUR.LocateTransportDisposition.MustRoll, ARDOUR.TransportRequestSource.TRS_UI)
end

-- Waits until the assistant is done with the last capture: verified, or idle
-- without a mix to verify (the capture was dropped or too short to measure).
-- Rolls until the transport has moved this many seconds (of audio, whatever
-- the machine's load does to the Dummy backend's clock), then stops.
local function rollFor(seconds)
  local from = Session:transport_sample()
  roll()
  while Session:transport_sample() < from + seconds * rate or not Session:transport_rolling() do
    sleep(0.005)
  end
  stop()
  sleep(0.5)
  say(string.format("rolled from %d to %d (%.3f s), stopped", from, Session:transport_sample(),
                    (Session:transport_sample() - from) / rate))
end

-- Plays on until the transport has moved this many seconds.
local function playFor(seconds)
  local from = Session:transport_sample()
  while Session:transport_sample() < from + seconds * rate do sleep(0.005) end
end

local function idle(timeout)
  local t = 0
  while t < timeout do
    local new = logSince()
    local last
    for state in new:gmatch("job (%a+)") do last = state end
    if new:find("verified:") then return true end
    if last == "idle" and (new:find("Not enough signal") or new:find("on the face: LISTEN")) then return false end
    sleep(0.25)
    t = t + 0.25
  end
  return false
end

local run = {}

-- Armed with the transport stopped at the start, 30 s rolled, then stopped.
run.zero = function()
  locate(0)
  arm()
  rollFor(30)
  local done = idle(300)
  say(done and "handed over, measured, solved and verified" or "no verification within 300 s")
end

-- Armed with the transport stopped in the middle of the song, 8 s rolled.
run.middle = function()
  locate(60 * rate)
  arm()
  rollFor(8)
  idle(300)
end

-- Armed while playing, then a locate to the start while still playing.
run.locate = function()
  locate(0)
  roll()
  playFor(3)
  arm()
  playFor(10)
  say("locate to the start while playing, transport at " .. Session:transport_sample())
  jump(0)
  sleep(2)
  stop()
  idle(300)
end

-- Armed, then playing the loop range (20 s to 30 s) round more than once.
run.loop = function()
  locate(20 * rate)
  arm()
  Session:request_play_loop(true, true)
  roll()
  sleep(14) -- (the transport goes round: wait by the clock)
  stop()
  Session:request_play_loop(false, false)
  idle(300)
end

-- Armed, then stopped by hand after 3 s (dropped) while the transport rolls on.
run.hand = function()
  locate(0)
  arm()
  roll()
  playFor(3)
  press("listen")
  sleep(2)
  stop()
  sleep(1)
end

-- Armed, then recording on the empty track with Ardour's count-in (two bars
-- of click before the transport moves) while the mix track plays, 8 s,
-- stopped. The armed track is not the mix's: an armed track plays its input,
-- and the capture would hear only that.
run.countin = function()
  locate(10 * rate)
  local track = Session:route_by_name("Take"):to_track()
  assert(not track:isnil(), "the session has no track to record on")
  track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  Session:cfg():set_count_in(true)
  arm()
  Session:maybe_enable_record(false)
  roll()
  while Session:transport_sample() < 18 * rate do sleep(0.005) end
  stop()
  Session:disable_record(false, false)
  track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  Session:cfg():set_count_in(false)
  idle(300)
end

-- The guide as the plug-in shows it, through the "guide" key: its lines.
local function guide()
  mark()
  press("guide")
  if not waitFor("guide end", 10) then
    say("the plug-in printed no guide")
    return {}
  end
  local lines = {}
  for l in logSince():gmatch("%] guide: ([^\n]*)") do lines[#lines + 1] = l end
  return lines
end

-- Says whether two printings of the guide agree, line by line (but for the
-- status line, where LISTEN's last sentence shows, when `status` is false).
local function compare(before, after, what, status)
  local same = #before > 0 and #before == #after
  for i = 1, math.max(#before, #after) do
    local skip = not status and (before[i] or ""):find("^status ") and (after[i] or ""):find("^status ")
    if before[i] ~= after[i] and skip then
      say("status line before: " .. before[i])
      say("status line after:  " .. after[i])
    elseif before[i] ~= after[i] then
      same = false
      say("guide line " .. i .. " before: " .. (before[i] or "(none)"))
      say("guide line " .. i .. " after:  " .. (after[i] or "(none)"))
    end
  end
  say(same and ("the same guide after " .. what .. " (" .. #after .. " lines" .. (status and "" or " but the status")
                 .. ")")
           or ("the guide changed with " .. what))
  return same
end

-- Rolling from the start, armed at 0:08, a locate to 0:40 4 s later: under
-- the six seconds LISTEN needs, so nothing changes and the face says where
-- in the song it heard. After a scenario that masters (e.g. zero), the guide
-- printed before and after shows the master held is left as it was.
run.short = function()
  local before = guide()
  mark()
  locate(0)
  roll()
  playFor(8)
  arm()
  playFor(4)
  say("locate to 0:40 while playing, transport at " .. Session:transport_sample())
  jump(40 * rate)
  sleep(2)
  stop()
  if not waitFor("on the face: LISTEN", 30) then say("no LISTEN sentence within 30 s") end
  sleep(3)
  if #before > 0 then compare(before, guide(), "the short capture", false) end
end

-- The project saved, closed and opened again: the master LISTEN made (run a
-- scenario that makes one first, e.g. zero) comes back with the same guide.
run.reopen = function()
  local before = guide()
  Session:save_state("", false, false, false, false, false)
  close_session()
  say("session saved and closed")
  mark()
  assert(load_session(dir, name), "could not open the session again")
  say("session opened again")
  findLive(30)
  sleep(3)
  -- The status line says the session was reopened: compared but for it.
  compare(before, guide(), "the reopen", false)
end

-- A locate a moment after a start from zero (the capture too short to measure).
run.early = function()
  locate(0)
  arm()
  roll()
  playFor(0.3)
  jump(0)
  sleep(1)
  stop()
  idle(60)
end

--------------------------------------------------------------------------------
-- Exports compared with the verified master.

local premaster, exportDir = os.getenv("LT_ARDOUR_PREMASTER"), os.getenv("LT_ARDOUR_EXPORT")
-- The export preset the shell script installs: the session's range, WAV,
-- 32-bit float at the session's rate, no normalising, no dither.
local presetId = "9a3ad1d6-51c5-4f55-9f0b-6c0d3e1a2f65"


-- Waits until the assistant has verified a master and then gone quiet: no
-- job and no further verification for 5 s (a self-check may halve a
-- correction and verify once more).
local function settle(timeout)
  local t, quietSince, lastSize = 0, nil, -1
  while t < timeout do
    local new = logSince()
    local last
    for state in new:gmatch("job (%a+)") do last = state end
    if new:find("verified:") and last == "idle" then
      local _, size = logSince()
      if size ~= lastSize then
        lastSize, quietSince = size, t
      elseif t - quietSince >= 5 then
        return true
      end
    end
    sleep(0.25)
    t = t + 0.25
  end
  return false
end

-- The verified master, through the plug-in's "master" key, into FILE; the
-- song sample it starts on (0 for a mix file), or nil when none was written.
local function writeVerified(file)
  for _ = 1, 20 do
    mark()
    os.remove(file)
    if press("master", file) and waitFor('key "master"', 30) then
      local got = logSince()
      if got:find("master written:") then
        say("verified master written: " .. file)
        return tonumber(got:match("heard from song sample (%d+)") or "0")
      end
      say("the plug-in wrote no master (" .. (got:match('key "master" ignored: ([^\n]*)') or "?") .. "), again in 3 s")
    end
    sleep(3)
  end
  return nil
end

-- Ardour's export of the session (the master bus over the session's range,
-- faster than real time) into exportDir/NAME.wav; its path, or nil.
local function export(exportName)
  local e = Session:simple_export()
  if not e:set_preset(presetId) then
    say("Ardour does not know the export preset " .. presetId)
    return nil
  end
  e:set_folder(exportDir)
  e:set_name(exportName)
  local path = exportDir .. "/" .. exportName .. ".wav"
  os.remove(path)
  local t0 = os.time()
  if not e:run_export() or not io.open(path, "rb") then
    say("the export failed")
    return nil
  end
  say(string.format("exported the session to %s (about %d s)", path, os.time() - t0))
  return path
end

local function exportScenario(scName)
  local verified = exportDir .. "/verified-" .. scName .. ".wav"
  local at = writeVerified(verified)
  if not at then
    say("no verified master to compare with")
    return
  end
  -- Where the master starts, for the comparison the shell script makes once
  -- Ardour has ended (the headless session has been seen to crash after an
  -- export had been written whole).
  writeAll(exportDir .. "/" .. scName .. ".at", tostring(at) .. "\n")
  export(scName)
end

-- The mix opened in the plug-in as a user drops the exported premaster on
-- it; once mastered and verified, the session exported.
run.exportfile = function()
  locate(0)
  mark()
  if not (press("open", premaster) and waitFor('key "open"', 30)) or logSince():find('key "open" ignored') then
    say("the plug-in did not open " .. premaster)
    return
  end
  if not settle(900) then
    say("no settled verification within 900 s")
    return
  end
  exportScenario("exportfile")
end

-- The whole song heard with LISTEN from the start, verified, then the
-- session exported (the first playback after LISTEN).
run.exportlisten = function()
  locate(0)
  arm()
  rollFor(seconds)
  if not settle(900) then
    say("no settled verification within 900 s")
    return
  end
  exportScenario("exportlisten")
end

--------------------------------------------------------------------------------
if not io.open(dir .. "/" .. name .. ".ardour", "rb") then
  build()
  say("session built")
end
mark()
local s = load_session(dir, name)
assert(s, "could not load the session")
findLive(30)
say(string.format("Ardour %s, backend %s, %d Hz", "7", AudioEngine:current_backend_name(), Session:nominal_sample_rate()))
sleep(2)
local plugin = Session:master_out():nth_plugin(0)
say(string.format("the plug-in on the master bus reports %d samples of latency", plugin:signal_latency()))
say("the region's fades (64 samples in and out) are " .. (os.getenv("LT_ARDOUR_FADES") == "off" and "off" or "on"))
-- Ardour declicks where its transport starts and stops in real time (a
-- short fade of the master's input; an export does not): LISTEN hears the
-- song's start faded in. LT_ARDOUR_DECLICK=off turns that off.
if os.getenv("LT_ARDOUR_DECLICK") == "off" then
  Session:cfg():set_use_transport_fades(false)
end
say("the transport's declick is " .. (Session:cfg():get_use_transport_fades() and "on" or "off"))
for _, sc in ipairs(scenarios) do
  say("scenario " .. sc)
  mark()
  run[sc]()
  sleep(1)
end
close_session()
