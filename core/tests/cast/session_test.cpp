// The Cast session against the fake receiver (Python's ssl on 127.0.0.1): what it writes, in
// which order and with which request ids, the "cast" events it posts, every failure text and
// the three limits of the link (frame length, handshake time, write time).
#include "cast/session.h"
#include "receiver_rig.h"
#include "runtime/clock.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <chrono>

namespace vt::test {
namespace {

using namespace std::chrono_literals;

// One frame the fake receiver read, in the form the tests compare. The text is the payload exactly
// as written, for checks down to key order; payload is the same text parsed, for looking up single
// fields.
struct Frame {
    std::string dst, ns;
    Json payload;
    std::string text;
};

// Parses without exceptions: a payload that isn't JSON becomes a discarded value, which isn't an
// object, so type_of gives "" for it and the test goes on to its own checks.
std::vector<Frame> parsed(const Json& frames) {
    std::vector<Frame> out;
    for (const Json& f : frames) {
        const std::string text = f.value("payload", "");
        out.push_back(
            {f.value("dst", ""), f.value("ns", ""), Json::parse(text, nullptr, false), text});
    }
    return out;
}

// The object check comes first because value() throws on anything but an object.
std::string type_of(const Frame& f) {
    return f.payload.is_object() ? f.payload.value("type", "") : "";
}

// Keeps order and repeats, so a test can compare a whole conversation at once or count one type in
// it.
std::vector<std::string> types(const std::vector<Frame>& frames) {
    std::vector<std::string> out;
    for (const Frame& f : frames)
        out.push_back(type_of(f));
    return out;
}

// Frames until one of type `type` came (at most 10 s).
std::vector<Frame> until(Receiver& tv, const std::string& type, std::size_t nth = 1) {
    // 100 rounds with 100 ms between them make the 10 s. Each round fetches the full list again,
    // so a match may be a frame that came long before this call.
    for (int i = 0; i < 100; ++i) {
        auto frames = parsed(tv.frames());
        // Starts from zero each round because the list does too: nth counts from the start of the
        // connection, not from the previous call. What comes back is the whole list, and its last
        // frame can be a later one than the match.
        std::size_t seen = 0;
        for (const Frame& f : frames)
            if (type_of(f) == type && ++seen == nth) return frames;
        std::this_thread::sleep_for(100ms);
    }
    // Records the failure without leaving the test; the caller gets the frames there are, possibly
    // none, so check the size before indexing.
    ADD_FAILURE() << "no " << type << " frame";
    return parsed(tv.frames());
}

// Every "requestId" in the order written: 1, 2, 3, … without a gap.
void expect_request_ids_in_step(const std::vector<Frame>& frames) {
    // Starting from 0 makes the first id found have to be 1. Frames without an id, such as
    // CONNECT, are passed over.
    std::int64_t last = 0;
    for (const Frame& f : frames)
        if (f.payload.is_object() && f.payload.contains("requestId")) {
            EXPECT_EQ(f.payload["requestId"], last + 1) << f.text;
            // Goes on from the id found, not the one expected, so a single gap is reported once:
            // 1, 2, 4, 5 fails at 4 only.
            last = f.payload["requestId"].get<std::int64_t>();
        }
}

// The entry is pasted in as it is, so it has to be the text of one JSON object.
std::string media_status(const std::string& entry) {
    return R"({"type":"MEDIA_STATUS","requestId":0,"status":[)" + entry + "]}";
}

// Tests act through commands and read results from two sides: the frames the receiver got and the
// events in the capture. The capture is shared by the whole test program, so device names tell
// sessions apart within a test.
class CastSession : public ::testing::Test {
  protected:
    // Drops the events of earlier tests. The first call also makes the capture the bridge's
    // poster, which has to happen before a session starts posting.
    void SetUp() override { cast_capture().clear(); }
    // The session of the device ends: its last event.
    Json ended(const std::string& device) {
        // 1000 rounds of 10 ms, so at least 10 s. The oldest matching event wins: a test that uses
        // a device name twice must clear the capture in between or it gets the earlier ending.
        for (int i = 0; i < 1000; ++i) {
            for (const Json& e : cast_events())
                if (e.value("device", "") == device &&
                    (e["state"] == "stopped" || e["state"] == "finished" || e["state"] == "error"))
                    return e;
            std::this_thread::sleep_for(10ms);
        }
        // Null when no ending came. Indexing that temporary gives null again, so a comparison such
        // as ["state"] == "stopped" fails as a normal expectation.
        return nullptr;
    }
    // The full history of a device with repeats kept, so comparing it also shows that no extra
    // event was posted.
    std::vector<std::string> states(const std::string& device) {
        std::vector<std::string> out;
        for (const Json& e : cast_events())
            if (e.value("device", "") == device) out.push_back(e.value("state", ""));
        return out;
    }
    CastCommands commands;
};

TEST_F(CastSession, CastsControlsAndStopsWithThePartsMessages) {
    Receiver tv;
    const std::string address = tv.listen();
    // Set before the start so the answer is ready when LAUNCH arrives; the session needs the
    // transport id in it to go on to LOAD.
    tv.set_auto({{"launch", with_media_app()}, {"pong", true}});
    // Values chosen for their conversions: 90000 ms has to become 90.0 s, and the upper-case MKV
    // followed by a query still has to give the Matroska content type.
    commands.start(address, {{"device", "Den"},
                             {"url", "http://10.0.0.2:11470/film.MKV?token=1"},
                             {"title", "Heat"},
                             {"subtitle", "S1 E2"},
                             {"image", "http://img/backdrop.jpg"},
                             {"startMs", 90000}});
    auto frames = until(tv, "LOAD");
    // Stops here if fewer came, since the next lines index up to frames[3].
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames[0].text, R"({"type":"CONNECT"})");
    EXPECT_EQ(frames[0].dst, "receiver-0");
    EXPECT_EQ(frames[0].ns, kConnectionNs);
    // The first numbered request. CONNECT carries no id, so LAUNCH has 1 and LOAD has 2.
    EXPECT_EQ(frames[1].text, R"({"type":"LAUNCH","appId":"CC1AD845","requestId":1})");
    EXPECT_EQ(frames[1].ns, kReceiverNs);
    // The second CONNECT goes to the transport of application CC1AD845. The answer lists another
    // application first, so the session has to pick by appId and not take the first entry.
    EXPECT_EQ(frames[2].dst, "web-7");
    EXPECT_EQ(frames[2].text, R"({"type":"CONNECT"})");
    EXPECT_EQ(frames[3].dst, "web-7");
    EXPECT_EQ(frames[3].ns, kMedia);
    // Compared as text, so key order and the 90.0 written as a real count as well.
    EXPECT_EQ(
        frames[3].text,
        R"({"type":"LOAD","requestId":2,"autoplay":true,"currentTime":90.0,"media":{"contentId":"http://10.0.0.2:11470/film.MKV?token=1","contentType":"video/x-matroska","streamType":"BUFFERED","metadata":{"metadataType":0,"title":"Heat","subtitle":"S1 E2","images":[{"url":"http://img/backdrop.jpg"}]}}})");
    // The first event, before anything was reached.
    const auto first = cast_events().front();
    // The position is the requested start, while duration 0.0 and volume 1.0 stand until the
    // receiver reports its own.
    EXPECT_EQ(
        json::dump(first),
        R"({"device":"Den","state":"connecting","position":90.0,"duration":0.0,"volume":1.0,"error":null})");

    // A command before the first media status carries mediaSessionId 0.
    commands.control("pause");
    frames = until(tv, "PAUSE");
    // LAUNCH and LOAD used 1 and 2, so this one has 3. No media status has come yet, so no poll
    // can take a number or follow as the last frame.
    EXPECT_EQ(frames.back().text, R"({"type":"PAUSE","mediaSessionId":0,"requestId":3})");

    // The receiver's statuses become events; a second RECEIVER_STATUS changes nothing.
    tv.send(kReceiverNs, with_media_app("\"web-7\"", 0.25));
    // Sent after the volume on purpose: the event this status causes has to carry the 0.25 already
    // learned.
    tv.send(
        kMedia,
        media_status(
            R"({"mediaSessionId":3,"playerState":"PLAYING","currentTime":91.5,"media":{"duration":600}})"));
    // Also a point of order: once this event is out, media session 3 is known, and the SEEK below
    // has to name it instead of 0.
    const Json playing = wait_cast("playing", "Den");
    ASSERT_FALSE(playing.is_null());
    EXPECT_EQ(playing["position"], 91.5);
    EXPECT_EQ(playing["duration"], 600.0);
    EXPECT_EQ(playing["volume"], 0.25);

    commands.control("seek", 120.5);
    // Levels are limited to 0 to 1: 1.5 goes out as 1.0 and the -0.2 after it as 0.0.
    commands.control("volume", 1.5);
    commands.control("volume", -0.2);
    tv.send(kHeartbeatNs, R"({"type":"PING"})");
    frames = until(tv, "SET_VOLUME", 2);
    // Once loaded the status is polled every second; the PING's answer may come after the
    // first poll.
    frames = until(tv, "GET_STATUS");
    // Each wait returns the list from the beginning, so this last one still holds the SEEK and
    // both SET_VOLUME frames.
    frames = until(tv, "PONG");
    // Points into frames, so it may be used only until frames is assigned again further down.
    const Frame* seek = nullptr;
    std::vector<Json> levels;
    for (const Frame& f : frames) {
        if (type_of(f) == "SEEK") seek = &f;
        if (type_of(f) == "SET_VOLUME") {
            // Volume belongs to the device, not to the player, so it is addressed to receiver-0
            // while media commands go to web-7.
            EXPECT_EQ(f.dst, "receiver-0");
            levels.push_back(f.payload["volume"]["level"]);
        }
    }
    ASSERT_TRUE(seek);
    // The id is read back from the frame because polls take numbers too, and how many have gone
    // out by now depends on timing.
    EXPECT_EQ(seek->text, R"({"type":"SEEK","mediaSessionId":3,"currentTime":120.5,"requestId":)" +
                              json::dump(seek->payload["requestId"]) + "}");
    EXPECT_EQ(levels, (std::vector<Json>{1.0, 0.0}));
    const auto all = types(frames);
    // The RECEIVER_STATUS sent by hand names the media application again; a second LOAD or a third
    // CONNECT here would mean it was taken for a new launch.
    EXPECT_EQ(std::count(all.begin(), all.end(), "LOAD"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "CONNECT"), 2);
    EXPECT_NE(std::find(all.begin(), all.end(), "PONG"), all.end());

    // Any other word stops: media STOP, then receiver STOP, last + 1 and last + 2.
    commands.control("rewind");
    EXPECT_EQ(ended("Den")["state"], "stopped");
    frames = until(tv, "STOP", 2);
    // Guards the subtraction below, which would wrap around with fewer than two frames.
    ASSERT_GE(frames.size(), 2u);
    const Frame& media_stop = frames[frames.size() - 2];
    const Frame& receiver_stop = frames.back();
    EXPECT_EQ(media_stop.dst, "web-7");
    EXPECT_EQ(media_stop.payload["mediaSessionId"], 3);
    EXPECT_EQ(receiver_stop.dst, "receiver-0");
    // Nothing may be written between the two stops, so their ids are neighbours even though the
    // first one's value isn't known beforehand.
    EXPECT_EQ(receiver_stop.payload["requestId"], media_stop.payload["requestId"].get<int>() + 1);
    // Covers the whole connection: commands, polls and both stops draw on one counter.
    expect_request_ids_in_step(frames);
    // The slot is empty now: a later command goes nowhere.
    const std::size_t count = tv.frames().size();
    commands.control("play");
    // Time for a stray frame to arrive; without the pause the unchanged count would prove nothing.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(tv.frames().size(), count);
}

// No automatic answer is set, so the session stays between LAUNCH and the media application for
// the whole test.
TEST_F(CastSession, BeforeTheMediaAppOnlyAStopActs) {
    Receiver tv;
    const std::string address = tv.listen();
    commands.start(address); // no "device": "TV"
    // The commands have to meet a session that has connected and is waiting for its player, not
    // one still connecting.
    until(tv, "LAUNCH");
    commands.control("play");
    commands.control("seek", 10);
    commands.control("volume", 0.3);
    // Without the media application a receiver status changes nothing.
    tv.send(kReceiverNs, R"({"type":"RECEIVER_STATUS","status":{"applications":[]}})");
    // Lets the session read the status before the stop ends it; otherwise the empty application
    // list might go unseen.
    std::this_thread::sleep_for(400ms);
    commands.control("stop");
    EXPECT_EQ(ended("TV")["state"], "stopped");
    const auto frames = until(tv, "STOP");
    // The exact list shows that play, seek and volume were dropped, not kept for later. There is a
    // single STOP because no player exists that could take the media one.
    EXPECT_EQ(types(frames), (std::vector<std::string>{"CONNECT", "LAUNCH", "STOP"}));
    EXPECT_EQ(frames.back().text, R"({"type":"STOP","requestId":2})");
    EXPECT_EQ(states("TV"), (std::vector<std::string>{"connecting", "stopped"}));
}

// Sends one status after another and compares the full event history: every entry posts one event,
// even when the state stays the same.
TEST_F(CastSession, MediaStatusesMapToStates) {
    Receiver tv;
    const std::string address = tv.listen();
    tv.set_auto({{"launch", with_media_app("7")}}); // a transportId that isn't text
    commands.start(address, {{"device", "Hall"}});
    const auto frames = until(tv, "LOAD");
    // A transport id that is a number reads as empty text, and the session still goes on to
    // CONNECT and LOAD.
    EXPECT_EQ(frames[2].dst, "");
    EXPECT_EQ(frames[3].dst, "");
    // LOADING and BUFFERING both give "buffering". IDLE with INTERRUPTED, IDLE without a reason,
    // an unknown state and a missing one all give "idle", and none of these ends the session.
    const char* entries[] = {
        R"({"mediaSessionId":1,"playerState":"LOADING","media":{"duration":300}})",
        R"({"playerState":"BUFFERING","currentTime":4})",
        R"({"playerState":"PLAYING"})",
        R"({"playerState":"PAUSED","currentTime":6.5})",
        R"({"playerState":"IDLE","idleReason":"INTERRUPTED"})",
        R"({"playerState":"IDLE"})",
        R"({"playerState":"SOMETHING"})",
        R"({"currentTime":"9"})",
    };
    // An empty list posts nothing and isn't loaded.
    tv.send(kMedia, R"({"type":"MEDIA_STATUS","status":[]})");
    Json list = Json::array();
    for (const char* e : entries)
        list.push_back({{"src", "web-7"}, {"ns", kMedia}, {"payload", media_status(e)}});
    tv.send_many(list);
    // CANCELLED is an idle reason that does end it, as "finished", so it has to be the last status
    // sent.
    tv.send(kMedia,
            media_status(R"({"playerState":"IDLE","idleReason":"CANCELLED","currentTime":7})"));
    ASSERT_EQ(ended("Hall")["state"], "finished");
    // Ten states: "connecting", one for each of the eight entries, and the end. The empty list
    // before them adds none.
    EXPECT_EQ(states("Hall"),
              (std::vector<std::string>{"connecting", "buffering", "buffering", "playing", "paused",
                                        "idle", "idle", "idle", "idle", "finished"}));
    // Filled side by side, so index n in both lists belongs to the nth event above.
    std::vector<double> positions, durations;
    for (const Json& e : cast_events())
        if (e["device"] == "Hall") {
            positions.push_back(e["position"].get<double>());
            durations.push_back(e["duration"].get<double>());
        }
    // Kept when an entry lacks them; a text currentTime doesn't count.
    EXPECT_EQ(positions, (std::vector<double>{0, 0, 4, 4, 6.5, 6.5, 6.5, 6.5, 6.5, 7}));
    // Only the first entry has a duration; its 300 is carried through to the final event.
    EXPECT_EQ(durations, (std::vector<double>{0, 300, 300, 300, 300, 300, 300, 300, 300, 300}));
}

// With the player running, a receiver status that no longer lists CC1AD845 ends the session as
// "stopped", not as an error. Before the player is up, such a status has no effect.
TEST_F(CastSession, TheReceiverClosingThePlayerAfterPlaybackIsStopped) {
    Receiver tv;
    const std::string address = tv.listen();
    tv.set_auto(
        {{"launch", with_media_app()},
         {"load", Json::array({media_status(R"({"mediaSessionId":2,"playerState":"PLAYING"})")})}});
    commands.start(address, {{"device", "Loft"}});
    // Playback has to be known to the session before the application disappears.
    ASSERT_FALSE(wait_cast("playing", "Loft").is_null());
    tv.send(kReceiverNs,
            R"({"type":"RECEIVER_STATUS","status":{"applications":[{"appId":"E8C28D3C"}]}})");
    EXPECT_EQ(ended("Loft")["state"], "stopped");
}

TEST_F(CastSession, ANewSessionReplacesTheRunningOne) {
    Receiver first, second;
    const std::string a = first.listen(), b = second.listen();
    first.set_auto({{"launch", with_media_app()}});
    commands.start(a, {{"device", "Den"}});
    // Waits for the first session to have its player, so that replacing it calls for both stops,
    // media and receiver.
    until(first, "LOAD");
    commands.start(b, {{"device", "Hall"}});
    // No control command was given: starting the second session alone ends the first, with the
    // same two STOP frames.
    EXPECT_EQ(ended("Den")["state"], "stopped");
    EXPECT_FALSE(wait_cast("connecting", "Hall").is_null());
    const auto frames = until(first, "STOP", 2);
    EXPECT_EQ(type_of(frames.back()), "STOP");
    EXPECT_EQ(frames.back().dst, "receiver-0");
    // The second receiver was given no launch answer, so this stop meets a session that has no
    // player yet.
    commands.control("stop");
    EXPECT_EQ(ended("Hall")["state"], "stopped");
}

TEST_F(CastSession, FramesSplitOverReadsAndTwoInOneWrite) {
    Receiver tv;
    const std::string address = tv.listen();
    tv.set_auto({{"launch", with_media_app()}});
    commands.start(address, {{"device", "Attic"}});
    until(tv, "LOAD");
    const Json one =
        Json::array({{{"src", "web-7"},
                      {"ns", kMedia},
                      {"payload", media_status(R"({"playerState":"PAUSED","currentTime":1})")}}});
    // The session has to keep the partial frame across reads and handle it once the rest is there.
    tv.send_many(one, 3, 0.3); // in three writes, 300 ms apart
    ASSERT_FALSE(wait_cast("paused", "Attic").is_null());
    const Json two =
        Json::array({{{"src", "web-7"},
                      {"ns", kMedia},
                      {"payload", media_status(R"({"playerState":"PLAYING","currentTime":2})")}},
                     {{"src", "web-7"},
                      {"ns", kMedia},
                      {"payload", media_status(R"({"playerState":"PAUSED","currentTime":3})")}}});
    // Split is 1 by default, so both frames arrive in one write, and the second must not be lost
    // behind the first.
    tv.send_many(two);
    // A fixed pause, because waiting for "paused" would return at once with the event from the
    // first part.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(states("Attic"),
              (std::vector<std::string>{"connecting", "paused", "playing", "paused"}));
    commands.control("stop");
    // Waits only so that this session's last event is posted before the next test clears the
    // capture.
    ended("Attic");
}

// One failure each: the texts, and "error" with 0, 0, 1.0 after "connecting".
struct Failure {
    // Names the case in the trace, since every case fails on the same lines.
    const char* what;
    // Runs before the start and may also set automatic answers; most cases just listen.
    std::function<std::string(Receiver&)> setup; // the address to cast to
    // Empty when the failure needs no step after LAUNCH.
    std::function<void(Receiver&)> then;         // after the LAUNCH came
    std::string error;
};

TEST_F(CastSession, EveryFailureEndsWithItsText) {
    const std::string cant_play = cast::kCantPlay;
    // Addresses must be a numeric IP with a port, so a host name is refused like a missing port.
    // The last case sends just a length, hex 01000000 or 16,777,216 bytes: the session has to give
    // up on the number alone, as no body follows.
    const std::vector<Failure> failures = {
        {"an address without a port", [](Receiver&) { return std::string("127.0.0.1"); }, nullptr,
         "Bad device address"},
        {"a host name", [](Receiver&) { return std::string("tv.local:8009"); }, nullptr,
         "Bad device address"},
        {"nobody listening",
         [](Receiver&) {
             // A port that was just free.
             Receiver probe;
             // The tv passed in isn't used. The probe only lends a port number and is destroyed on
             // return, before the session starts.
             std::string a = probe.listen();
             return a;
         },
         nullptr, "Couldn't reach Kitchen"},
        {"LAUNCH_ERROR", [](Receiver& tv) { return tv.listen(); },
         [](Receiver& tv) {
             tv.send(kReceiverNs, R"({"type":"LAUNCH_ERROR","reason":"NOT_FOUND"})");
         },
         "Kitchen couldn't open its player"},
        {"LOAD_FAILED",
         [](Receiver& tv) {
             // A LOAD goes out only once the launch is answered, so both answers are needed;
             // requestId 2 is the id that LOAD carries.
             tv.set_auto({{"launch", with_media_app()},
                          {"load", Json::array({R"({"type":"LOAD_FAILED","requestId":2})"})}});
             return tv.listen();
         },
         nullptr, cant_play},
        {"INVALID_REQUEST",
         [](Receiver& tv) {
             tv.set_auto({{"launch", with_media_app()},
                          {"load", Json::array({R"({"type":"INVALID_REQUEST","requestId":2})"})}});
             return tv.listen();
         },
         nullptr, cant_play},
        {"IDLE with ERROR",
         [](Receiver& tv) {
             // The same IDLE state that gives "idle" or "finished" for other reasons counts as a
             // failure when the reason is ERROR.
             tv.set_auto(
                 {{"launch", with_media_app()},
                  {"load",
                   Json::array({media_status(R"({"playerState":"IDLE","idleReason":"ERROR"})")})}});
             return tv.listen();
         },
         nullptr, cant_play},
        {"the receiver closing the connection", [](Receiver& tv) { return tv.listen(); },
         [](Receiver& tv) { tv.close(); }, "The connection dropped"},
        {"a frame of 16 MiB", [](Receiver& tv) { return tv.listen(); },
         [](Receiver& tv) { tv.raw("01000000"); }, "The connection dropped"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        // Every case uses the device Kitchen, so without this ended() would return the previous
        // case's error.
        cast_capture().clear();
        Receiver tv;
        const std::string address = f.setup(tv);
        commands.start(address, {{"device", "Kitchen"}});
        if (f.then) {
            until(tv, "LAUNCH");
            f.then(tv);
        }
        const Json last = ended("Kitchen");
        ASSERT_FALSE(last.is_null());
        // Compares the whole event: whatever the cause, position and duration are 0 and the volume
        // is 1.0.
        EXPECT_EQ(json::dump(last),
                  json::dump(cast::state_value("Kitchen", "error", 0, 0, 1.0, f.error)));
        // Holds even for an address that can't be used: "connecting" is posted before the address
        // is judged.
        EXPECT_EQ(states("Kitchen").front(), "connecting");
    }
}

TEST_F(CastSession, AReceiverThatDoesntSpeakTlsRefusesTheConnection) {
    // A plain TCP listener that closes at once.
    asio::io_context io;
    // Port 0 lets the system choose a free one. The acceptor listens from here on, so the session
    // can connect even before accept is called.
    asio::ip::tcp::acceptor plain(io, {asio::ip::make_address("127.0.0.1"), 0});
    const int port = plain.local_endpoint().port();
    // accept blocks until the session connects, so it needs a thread of its own while the test
    // starts that session.
    std::thread closer([&] {
        asio::ip::tcp::socket s(io);
        plain.accept(s);
        s.close();
    });
    commands.start("127.0.0.1:" + std::to_string(port), {{"device", "Box"}});
    // TCP connected and only TLS failed, which has its own text, unlike "Couldn't reach" when
    // nobody listens.
    EXPECT_EQ(ended("Box")["error"], "Box refused the connection");
    // The thread uses io and plain by reference, so it has to finish before they go out of scope.
    closer.join();
}

TEST_F(CastSession, AHandshakeThatTakesASecondStillConnects) {
    Receiver tv;
    // Delays the receiver's side of the handshake by one second, which has to stay within the
    // session's limit.
    const std::string address = tv.listen(1.0);
    tv.set_auto({{"launch", with_media_app()}});
    commands.start(address, {{"device", "Slow"}});
    const auto frames = until(tv, "LOAD");
    EXPECT_EQ(types(frames).front(), "CONNECT");
    commands.control("stop");
    EXPECT_EQ(ended("Slow")["state"], "stopped");
}

TEST_F(CastSession, AReceiverThatStopsReadingCantHoldTheSession) {
    Receiver tv;
    // CONNECT and LAUNCH are read, then nothing: a LOAD with a 16 MB title can't be written.
    const std::string address = tv.listen(0, 4096, 2);
    tv.set_auto({{"launch", with_media_app()}});
    // 16 << 20 is 16,777,216 characters, far more than the 4096-byte receive buffer asked for
    // above, so the write can't complete once reading stops.
    commands.start(address, {{"device", "Stuck"}, {"title", std::string(16 << 20, 't')}});
    const auto start = std::chrono::steady_clock::now();
    const Json last = ended("Stuck");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(last["error"], "The connection dropped");
    // The session's own write limit has to end it; 8 s also stays below the 10 s after which
    // ended() gives up.
    EXPECT_LT(took, 8s);
}

TEST_F(CastSession, NotLoadedAfter25SecondsOnTheClock) {
    async::ManualClock clock;
    // Puts the manual clock in place until the test ends. Declared after clock, it is destroyed
    // first, while the clock it refers to still exists.
    async::ScopedClock in_use(clock);
    Receiver tv;
    const std::string address = tv.listen();
    tv.set_auto({{"launch", with_media_app()}, {"pong", true}});
    commands.start(address, {{"device", "Quiet"}});
    // The time may move only after LOAD is out, so the session is waiting for the video and not
    // still connecting.
    until(tv, "LOAD");
    clock.advance(25s);
    // Real time, not clock time: the session runs beside the test and needs a moment to notice the
    // new reading.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(states("Quiet"), (std::vector<std::string>{"connecting"}))
        << "25 s is not more than 25";
    // 25.001 s is the first reading past the limit, which is strict.
    clock.advance(1ms);
    EXPECT_EQ(ended("Quiet")["error"], "Quiet didn't start the video");
    // The heartbeat went out on the way: more than 5 s had passed.
    const auto all = types(parsed(tv.frames()));
    EXPECT_NE(std::find(all.begin(), all.end(), "PING"), all.end());
}

TEST_F(CastSession, StartArgumentsAsTheRowReadsThem) {
    // The url is checked by presence before anything is contacted; an address of one space counts
    // as missing too.
    EXPECT_EQ(commands.call("cast.start", {{"address", "127.0.0.1:1"}}).error(), "missing url");
    EXPECT_EQ(commands.call("cast.start", {{"url", "http://x/a.mp4"}, {"address", " "}}).error(),
              "missing address");
    EXPECT_EQ(commands.call("cast.control", Json::object()).error(), "missing command");
    // No session: null, nothing else.
    commands.control("play");
    // startMs as text and as a real; no startMs.
    const std::pair<Json, double> starts[] = {{"1500", 1.5}, {2500.9, 2.5}, {nullptr, 0}};
    // Text "1500" is read as a number and gives 1.5 s; 2500.9 loses its fraction and gives 2.5,
    // not 2.5009; the null case leaves startMs out and gives 0.
    for (const auto& [ms, seconds] : starts) {
        cast_capture().clear();
        // "nowhere" has no port, so each session ends at once without any network. The device is
        // the number 5 and comes back as the text "5".
        Json args{{"url", "http://x/a.mp4"}, {"address", "nowhere"}, {"device", 5}};
        if (!ms.is_null()) args["startMs"] = ms;
        ASSERT_EQ(commands.call("cast.start", args), Outcome(Json(nullptr)));
        const Json last = ended("5");
        EXPECT_EQ(last["error"], "Bad device address");
        // Read from the first event, because the error event that follows reports position 0.
        EXPECT_EQ(cast_events().front()["position"], seconds);
    }
}

} // namespace
} // namespace vt::test
