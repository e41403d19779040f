// "aisubs.transcribe" against the Gemini fake: the request as sent, the words of every outcome,
// which chunks are taken and which are left alone.
#include "rig.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::AiSubsRig;
namespace fs = std::filesystem;

// The head of a WAV file and three samples' bytes, some above 0x7F.
const std::string kTinyWav("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x80\x3e"
                           "\x00\x00\x00\x7d\x00\x00\x02\x00\x10\x00"
                           "data\x00\x00\x00\x00\xff\xfe\xfd",
                           47);
// The row's reply when a test leaves the fake's answer as it is, down to the order of the keys,
// since replies are compared as dumped text.
const std::string kHello = R"({"lines":[{"text":"Hello there","offsetMs":0}]})";

// Reads from the source tree, so the result does not depend on the directory the test is run from.
std::string golden(const std::string& name) {
    return test::slurp(test::source_tree() / "core/tests/aisubs/data" / name);
}

// The stored key must arrive in the x-goog-api-key header. The path is compared whole and the
// query with an empty string, so a key passed as a URL parameter would fail here.
TEST(AiSubsTranscribe, TheRequestIsTheGoldenBodyWithTheKeyInItsHeaderOnly) {
    AiSubsRig rig;
    rig.store_key("golden-key");
    rig.language = "ger";
    const auto chunk = rig.chunk(kTinyWav);
    EXPECT_EQ(rig.transcribe(chunk, {"a", "b"}), kHello);
    // An answered chunk is used up: the row itself deletes the file, before the rig's destructor
    // gets to it.
    EXPECT_FALSE(fs::exists(chunk));
    const auto seen = rig.gemini.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/v1beta/models/gemini-3.5-flash-lite:generateContent");
    EXPECT_EQ(seen[0].query, "");
    EXPECT_EQ(seen[0].header("x-goog-api-key"), "golden-key");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    // Compared as text, not as parsed JSON, so a change in key order or spacing also breaks the
    // golden file.
    EXPECT_EQ(seen[0].body, golden("body_ger.json"));
    EXPECT_EQ(seen[0].problem, "");
    // The chunk holds NUL bytes and bytes above 0x7F, so cutting at a NUL or treating the audio as
    // text on the way out would show here.
    EXPECT_EQ(seen[0].audio, kTinyWav);
}

// Only "fre" of these settings gives another language than English; "fra", "deu", a number and
// null all end as English. Context that is not a list adds no heading, and list entries are
// filtered one by one: [1, "x", null, " ", {}] leaves "- 1" and "- x".
TEST(AiSubsTranscribe, LanguageAndContextAsTheRowReadsThem) {
    AiSubsRig rig;
    rig.store_key("k");
    struct Case {
        Json language; // the player setting
        Json context;
        std::string name;
        std::string heading; // the prompt before "Subtitle this audio in …"
    } cases[] = {
        {"fre", Json::array({"Bonsoir.", "Ça va ?"}), "French",
         "Previous subtitles, for context only (do not repeat them):\n- Bonsoir.\n- Ça va ?\n"},
        {"fra", Json::array(), "English", ""},
        {"deu", Json(), "English", ""},
        {"ENG", "not a list", "English", ""},
        {12, Json::array({1, "x", nullptr, " ", Json::object()}), "English",
         "Previous subtitles, for context only (do not repeat them):\n- 1\n- x\n"},
        {nullptr, Json::object(), "English", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.dump());
        rig.language = c.language;
        // Empties the log so that the count of one below covers this case alone.
        rig.gemini.clear_log();
        // A new file for each case, because the row deletes the chunk it has sent.
        Json args = {{"path", rig.chunk(kTinyWav).string()}};
        // A null context stands for leaving the argument out, which is not the same request as
        // sending null.
        if (!c.context.is_null()) args["context"] = c.context;
        EXPECT_EQ(rig.text("aisubs.transcribe", args), kHello);
        const auto seen = rig.gemini.seen();
        ASSERT_EQ(seen.size(), 1u);
        const Json body = Json::parse(seen[0].body);
        // The text is the second part of the user's content, and with no usable context it starts
        // right at "Subtitle this audio in".
        EXPECT_EQ(body["contents"][0]["parts"][1]["text"],
                  c.heading + "Subtitle this audio in " + c.name + ".");
        const std::string instruction = body["system_instruction"]["parts"][0]["text"];
        // The language name goes into the system instruction as well, so both places have to
        // follow the player setting.
        EXPECT_NE(instruction.find("idiomatic " + c.name + " as"), std::string::npos);
    }
    // A missing or blank path fails the command itself, hence the "error: " that text() puts in
    // front; the other failures tested here come back as a normal reply with an "error" member.
    EXPECT_EQ(rig.text("aisubs.transcribe", {{"context", Json::array()}}), "error: missing path");
    EXPECT_EQ(rig.text("aisubs.transcribe", {{"path", "  "}}), "error: missing path");
}

// Shows which sign wins when several are present. 401 and 403 mean "key" by themselves, 429 stays
// "quota" even when the reason names the key, and 400 or 503 turn into "key" only with that
// reason. A 2xx is judged by its body: blank or not JSON is "empty", no candidates is "No answer",
// and prose in a candidate is "Unreadable answer".
TEST(AiSubsTranscribe, TheWordsAsOneTable) {
    AiSubsRig rig;
    rig.store_key("k");
    // The model's "startOffsetMs" comes back to the caller as "offsetMs", here 250; a line given
    // as a bare string gets a null offset.
    const std::string lines = R"({"lines":[{"text":"Hi","startOffsetMs":250}]})";
    struct Case {
        const char* what;
        std::optional<int> status;
        bool reason = false;                   // the error object names API_KEY_INVALID
        std::optional<std::string> body = {};  // a 2xx body as it stands
        std::optional<std::string> parts = {}; // else the candidate's parts
        std::string reply;
    } cases[] = {
        {"401", 401, false, {}, {}, R"({"lines":[],"error":"key"})"},
        {"403", 403, false, {}, {}, R"({"lines":[],"error":"key"})"},
        {"429", 429, false, {}, {}, R"({"lines":[],"error":"quota"})"},
        {"429 naming the key", 429, true, {}, {}, R"({"lines":[],"error":"quota"})"},
        {"400 naming the key", 400, true, {}, {}, R"({"lines":[],"error":"key"})"},
        {"400", 400, false, {}, {}, R"({"lines":[],"error":"Gemini answered 400"})"},
        {"404", 404, false, {}, {}, R"({"lines":[],"error":"Gemini answered 404"})"},
        {"500", 500, false, {}, {}, R"({"lines":[],"error":"Gemini answered 500"})"},
        {"503 naming the key", 503, true, {}, {}, R"({"lines":[],"error":"key"})"},
        {"blank 2xx", 200, false, "", {}, R"({"lines":[],"error":"empty"})"},
        {"spaces 2xx", 200, false, " \n ", {}, R"({"lines":[],"error":"empty"})"},
        {"not JSON", 200, false, "<html>busy</html>", {}, R"({"lines":[],"error":"empty"})"},
        {"no candidates",
         200,
         false,
         R"({"candidates":[]})",
         {},
         R"({"lines":[],"error":"No answer"})"},
        {"prose",
         200,
         false,
         {},
         R"([{"text":"Sorry."}])",
         R"({"lines":[],"error":"Unreadable answer"})"},
        {"no lines", 200, false, {}, R"([{"text":"{\"lines\":[]}"}])", R"({"lines":[]})"},
        {"lines",
         200,
         false,
         {},
         Json::array({{{"text", lines}}}).dump(),
         R"({"lines":[{"text":"Hi","offsetMs":250}]})"},
        {"201",
         201,
         false,
         {},
         R"([{"text":"[\"Hi\"]"}])",
         R"({"lines":[{"text":"Hi","offsetMs":null}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig.gemini.force_status(c.status, c.reason);
        // Called for every case, also with nullopt, so that a body set by an earlier case does not
        // answer this one.
        rig.gemini.answer_body(c.body);
        // Cases without parts are decided by their status or by a body of their own, so there is
        // nothing to set for them.
        if (c.parts) rig.gemini.answer_parts(*c.parts);
        rig.gemini.clear_log();
        const auto chunk = rig.chunk(kTinyWav);
        EXPECT_EQ(rig.transcribe(chunk), c.reply);
        // The chunk goes on failures too, so a refused request leaves no recording behind.
        EXPECT_FALSE(fs::exists(chunk));
        // Exactly one request for each outcome: neither 429 nor 503 is tried again.
        EXPECT_EQ(rig.gemini.seen().size(), 1u);
    }

    // A key the service doesn't know: its own 400 with the reason.
    rig.gemini.force_status(std::nullopt);
    // With status and body both unset, the fake judges the key by itself again.
    rig.gemini.answer_body(std::nullopt);
    // Written straight to the prefs because store_key() would also make the fake accept the key.
    store::update_prefs(rig.prefs(), [](store::PrefsData& d) { d.gemini_key = "unknown"; });
    EXPECT_EQ(rig.transcribe(rig.chunk(kTinyWav)), R"({"lines":[],"error":"key"})");

    // Nothing listens.
    setenv("VANTREL_ENDPOINT_GEMINI", "http://127.0.0.1:1", 1);
    // The endpoint changed after the commands were registered and still takes effect. Had the old
    // address been used, the unknown key would have given "key" instead of "offline".
    const auto chunk = rig.chunk(kTinyWav);
    EXPECT_EQ(rig.transcribe(chunk), R"({"lines":[],"error":"offline"})");
    EXPECT_FALSE(fs::exists(chunk));
}

// curl would send the key header on to whichever host a redirect names.
TEST(AiSubsTranscribe, ARedirectIsNotFollowedWithTheKey) {
    AiSubsRig rig;
    rig.store_key("redirected-key");
    test::FakeServer elsewhere;
    std::atomic<int> reached{0};
    // Answers any request with a success, so a followed redirect is counted here and would also
    // change the reply.
    const test::WebHandler count = [&reached](const test::WebRequest&, test::WebAnswer& res) {
        ++reached;
        res.set("{}", "application/json");
    };
    elsewhere.on_get(".*", count);
    elsewhere.on_post(".*", count);
    elsewhere.start();
    test::FakeServer redirector;
    const test::WebHandler redirect = [&elsewhere](const test::WebRequest& req,
                                                   test::WebAnswer& res) {
        // A 307 asks the client to repeat the same method and body, so a client that follows it
        // would send the whole POST on.
        res.status = 307;
        res.headers.emplace("Location", elsewhere.base() + req.path);
    };
    redirector.on_get(".*", redirect);
    redirector.on_post(".*", redirect);
    redirector.start();
    setenv("VANTREL_ENDPOINT_GEMINI", redirector.base().c_str(), 1);

    EXPECT_EQ(rig.transcribe(rig.chunk(kTinyWav)), R"({"lines":[],"error":"Gemini answered 307"})");
    // Run against the same redirector, so the count below covers both commands.
    EXPECT_EQ(rig.text("aisubs.setKey", {{"key", "another-key"}}), "null");
    EXPECT_EQ(reached, 0);
}

// The fake waits 20 s against a limit of 400 ms. The lower bound shows that the row really waited,
// unlike with a refused connection, and the upper one that it gave up long before the answer was
// due.
TEST(AiSubsTranscribe, AnAnswerPastTheLimitIsOffline) {
    AiSubsRig rig(400ms);
    rig.store_key("k");
    rig.gemini.delay(20s);
    const auto chunk = rig.chunk(kTinyWav);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.transcribe(chunk), R"({"lines":[],"error":"offline"})");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 400ms);
    EXPECT_LT(took, 10s);
    EXPECT_FALSE(fs::exists(chunk));
    // The request did arrive, and running out of time does not cause a second one.
    EXPECT_EQ(rig.gemini.seen().size(), 1u);
}

// A chunk without samples is never sent; an answer whose body stalls after its head is no
// answer within the limit: offline, not "empty".
TEST(AiSubsTranscribe, NoSamplesSendNothingAndAStalledBodyIsOffline) {
    AiSubsRig rig(400ms);
    rig.store_key("k");
    // An empty file, and the first 44 of kTinyWav's 47 bytes: the complete head without the three
    // sample bytes.
    for (const std::string& bytes : {std::string(), kTinyWav.substr(0, 44)}) {
        const auto chunk = rig.chunk(bytes);
        EXPECT_EQ(rig.transcribe(chunk), R"({"lines":[],"error":"no audio"})") << bytes.size();
        EXPECT_FALSE(fs::exists(chunk));
    }
    EXPECT_TRUE(rig.gemini.seen().empty());

    std::atomic<bool> done{false};
    test::FakeServer stalling;
    stalling.routes().Post(".*", [&done](const httplib::Request&, httplib::Response& res) {
        // The head announces 1000 bytes and one follows every 100 ms, about 100 s in all. Data
        // keeps trickling in, so a limit on silence alone would not end this; the 400 ms must
        // cover the whole answer.
        res.set_content_provider(1000, "application/octet-stream",
                                 [&done](std::size_t, std::size_t, httplib::DataSink& sink) {
                                     // Returning false ends the transfer, which lets the server's
                                     // handler finish once the test sets the flag.
                                     if (done) return false;
                                     std::this_thread::sleep_for(100ms);
                                     return sink.write("{", 1);
                                 });
    });
    stalling.start();
    setenv("VANTREL_ENDPOINT_GEMINI", stalling.base().c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.transcribe(rig.chunk(kTinyWav)), R"({"lines":[],"error":"offline"})");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    done = true;
}

// Without a usable key the chunk stays on disk unchanged, so the same file can be transcribed once
// a key is stored, as the end of this test does.
TEST(AiSubsTranscribe, OnlyAMissingKeyOrNoAudioLeavesTheChunk) {
    AiSubsRig rig;
    const auto kept = rig.chunk(kTinyWav);
    EXPECT_EQ(rig.transcribe(kept), R"({"lines":[],"error":"key"})");
    EXPECT_EQ(test::slurp(kept), kTinyWav);
    // A stored key that can't go into a header is no key either.
    store::update_prefs(rig.prefs(), [](store::PrefsData& d) { d.gemini_key = "a\nb"; });
    EXPECT_EQ(rig.transcribe(kept), R"({"lines":[],"error":"key"})");
    EXPECT_EQ(test::slurp(kept), kTinyWav);

    rig.store_key("k");
    // A sibling in the right folder, so the path fails for no other reason than that the file does
    // not exist.
    const auto missing = kept.parent_path() / (kept.filename().string() + ".gone");
    EXPECT_EQ(rig.transcribe(missing), R"({"lines":[],"error":"no audio"})");
    EXPECT_TRUE(rig.gemini.seen().empty());
    EXPECT_EQ(rig.transcribe(kept), kHello);
    EXPECT_FALSE(fs::exists(kept));
}

// Only a regular file directly in the private run-time folder, of at most 16 MiB, is read, sent
// and deleted; any other path is left as it is.
TEST(AiSubsTranscribe, ThePathRule) {
    AiSubsRig rig;
    rig.store_key("k");
    test::ScratchDir elsewhere;
    const auto outside = elsewhere / "letter.txt";
    test::spit(outside, "my own file");
    const auto inside = rig.chunk(kTinyWav); // its folder is the private one
    const auto folder = inside.parent_path();

    // chunk("") serves to reserve a unique name that the rig cleans up; the empty file is then
    // replaced by the link, and below by a folder in the same way.
    const auto link = rig.chunk("");
    fs::remove(link);
    fs::create_symlink(outside, link);
    const auto sub = rig.chunk("");
    fs::remove(sub);
    fs::create_directory(sub);
    const auto big = rig.chunk("");
    // 16u << 20 is 16777216, so this file is a single byte over the limit.
    fs::resize_file(big, (16u << 20) + 1);
    const auto nested = sub / "chunk.wav";
    test::spit(nested, kTinyWav);

    // The relative case names a chunk that does exist in the folder, and is refused all the same.
    // The ".." case begins with the private folder's path but resolves to letter.txt, so comparing
    // the start of the path would not be enough.
    const std::pair<const char*, fs::path> cases[] = {
        {"outside the folder", outside},
        {"a link inside to a file outside", link},
        {"a folder", sub},
        {"too big", big},
        {"in a folder inside", nested},
        {"relative", fs::path(inside.filename())},
        {"out through ..", folder / ".." / fs::relative(outside, folder.parent_path())},
        {"a device", "/dev/zero"},
    };
    for (const auto& [what, path] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(rig.transcribe(path), R"({"lines":[],"error":"no audio"})");
    }
    EXPECT_TRUE(rig.gemini.seen().empty());
    EXPECT_EQ(test::slurp(outside), "my own file");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_directory(sub));
    EXPECT_EQ(fs::file_size(big), (16u << 20) + 1);
    EXPECT_EQ(test::slurp(nested), kTinyWav);
    // The rig removes its paths with fs::remove, which fails on a folder that still holds a file,
    // so the folder is emptied and removed here.
    fs::remove_all(sub);
    // The same chunk as it should be is taken.
    EXPECT_EQ(rig.transcribe(inside), kHello);
    EXPECT_FALSE(fs::exists(inside));
}

TEST(AiSubsTranscribe, ASpokenChunkGoesOutWholeAndComesBackAsTimedLines) {
    const std::string& speech = test::speech_chunk();
    ASSERT_FALSE(speech.empty()) << "espeak-ng and sox make the chunk";
    // A 44-byte head, then 6 s of 16000 samples with 2 bytes each: 192044 bytes.
    EXPECT_EQ(speech.size(), 44u + 6 * 16000 * 2);
    AiSubsRig rig;
    rig.store_key("speech-key");
    // The answer comes in a Markdown fence, with a double space in one line and a member the row
    // has no use for. The reply below has the fence and "sourceLanguage" gone and the two spaces
    // made one.
    rig.gemini.answer_parts(
        Json::array({{{"text", "```json\n{\"lines\":[{\"text\":\"Good evening.\","
                               "\"startOffsetMs\":180},{\"text\":\"Here is the  news "
                               "at six.\",\"startOffsetMs\":1450}],"
                               "\"sourceLanguage\":\"en\"}\n```"}}})
            .dump());
    const auto chunk = rig.chunk(speech);
    EXPECT_EQ(rig.transcribe(chunk, {"Earlier line."}),
              R"({"lines":[{"text":"Good evening.","offsetMs":180},)"
              R"({"text":"Here is the news at six.","offsetMs":1450}]})");
    EXPECT_FALSE(fs::exists(chunk));
    const auto seen = rig.gemini.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].problem, "");
    // EXPECT_TRUE on the comparison keeps a failure from printing both 192 KB strings.
    EXPECT_TRUE(seen[0].audio == speech) << "the decoded audio differs from the chunk";
    EXPECT_EQ(seen[0].header("x-goog-api-key"), "speech-key");
}

} // namespace
} // namespace vt
