-- mpv's part of the player test: plays 2 s, seeks to 4 s, checks that playback resumed there and
-- plays half a second more. Quits with 42 when all of that happened, 3 when the seek landed
-- elsewhere, 1 after 30 s.
local phase = "playing"

mp.add_timeout(30, function() mp.command("quit 1") end)

mp.register_event("playback-restart", function()
    if phase ~= "seeking" then return end
    local at = mp.get_property_number("time-pos", 0)
    if at < 3.9 or at > 4.5 then
        mp.command("quit 3")
        return
    end
    phase = "resumed"
end)

mp.observe_property("playback-time", "number", function(_, t)
    if t == nil then return end
    if phase == "playing" and t >= 2 then
        phase = "seeking"
        mp.commandv("seek", "4", "absolute+exact")
    elseif phase == "resumed" and t >= 4.5 then
        mp.command("quit 42")
    end
end)
