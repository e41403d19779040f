// "collections.import", "collections.remove" and "collections.setBuiltin" over real stores,
// with a file host on 127.0.0.1 answering the links.
#include "collections/file.h"
#include "collections/import.h"
#include "profiles/keys.h"
#include "rig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

using namespace vt;
using vt::test::CollectionsRig;
using vt::test::FakeLists;
using vt::test::j;

namespace {

// The blanks around the name and the folder without sources are there on purpose: an import of
// this text has to answer with the name "Picks" and one folder, not two.
const char* const kDoc =
    R"({"name":" Picks ","collections":[{"id":"Rail","title":"Rail","folders":[
        {"id":"one","title":"One","sources":[{"provider":"mdblist","slug":"u/one"}]},
        {"title":"No sources"}]}]})";

// The digest by the system's own tool, of the bytes written to a file.
std::string sha256sum(const vt::test::ScratchDir& dir, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the tool reads the file. Each call overwrites the same file, which is why the digests must
    // be taken one after another.
    const auto file = dir / "digest-input";
    std::ofstream(file, std::ios::binary) << text;
    std::string out;
    // If the tool can't be started, out stays empty, substr gives an empty string and the id
    // comparisons fail instead of passing unnoticed.
    if (FILE* p = popen(("sha256sum " + file.string()).c_str(), "r")) {
        char buffer[128];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    // The tool prints 64 hex digits followed by the file name, so the cut leaves the bare digest.
    return out.substr(0, 64);
}

Json packs(CollectionsRig& rig) {
    return rig.call("collections.list").value()["packs"];
}

// A collections document padded inside with spaces to exactly size bytes.
std::string padded(std::size_t size) {
    std::string doc =
        R"([{"folders":[{"title":"A","sources":[{"type":"movie","catalogId":"c"}]}]})";
    // The 1 keeps room for the closing bracket. The size must be larger than the text above,
    // because the unsigned subtraction would otherwise wrap to a huge count.
    return doc + std::string(size - doc.size() - 1, ' ') + "]";
}

} // namespace

TEST(CollectionsImport, EveryErrorSentence) {
    CollectionsRig rig;
    FakeLists files;
    files.answer("/missing", {{404, "gone"}});
    files.answer("/page", {{200, "<html><body>hi</body></html>", "text/html"}});
    // One byte more than the 2,000,000 that the next test imports successfully, so the two tests
    // hold the limit from both sides.
    files.answer("/big", {{200, padded(2'000'001)}});
    // The document is well formed and has a collection, but its folder has no sources, so nothing
    // readable is left.
    files.answer("/none", R"({"collections":[{"title":"A","folders":[{"title":"B"}]}]})");
    const std::string closed = std::string(vt::test::closed_address) + "/x.json";
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"ftp://host/x.json", std::string(collections::kNotAnInput)},
        {"HTTPS://host/x.json", std::string(collections::kNotAnInput)},
        {"collections", std::string(collections::kNotAnInput)},
        {"[1, 2", std::string(collections::kNotJson)},
        {files.base() + "/page", std::string(collections::kNotJson)},
        {files.base() + "/missing", "That link answered 404."},
        {files.base() + "/big", std::string(collections::kTooBig)},
        {padded(2'000'001), std::string(collections::kTooBig)},
        {files.base() + "/none", std::string(collections::kNoReadableFolders)},
        {"{}", std::string(collections::kNotCollections)},
        {json::dump(Json(std::vector<Json>(101, Json::object()))),
         std::string(collections::kTooManyCollections)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rig.text("collections.import", {{"input", c.input}}), "error: " + c.expected)
            << c.input.substr(0, 60);
    // Just the start is compared, since the rest of the sentence carries the reason for the failed
    // connection.
    EXPECT_TRUE(rig.text("collections.import", {{"input", closed}})
                    .starts_with("error: Couldn't open that link: "));
    EXPECT_EQ(rig.text("collections.import", {{"input", "  "}}), "error: missing input");
    // Nothing was stored by any of them.
    EXPECT_EQ(packs(rig), Json::array());
}

TEST(CollectionsImport, ByLinkAndByTextStoreNamedPacks) {
    CollectionsRig rig;
    FakeLists files;
    files.answer("/picks.json", kDoc);
    files.answer("/exact.json", padded(2'000'000));
    files.answer(
        "/two.json",
        R"([{"title":"A","folders":[{"title":"F","sources":[{"type":"movie","catalogId":"c"}]}]},
                                  {"title":"B","folders":[{"title":"F","sources":[{"type":"movie","catalogId":"c"}]}]}])");
    const std::string link = files.base() + "/picks.json";

    // The blanks around the link are dropped before it is used: the id checked further down is the
    // digest of the bare link.
    EXPECT_EQ(rig.text("collections.import", {{"input", "\n " + link + " \t"}}),
              R"({"name":"Picks","folders":1})");
    const std::string host = files.server.base().substr(7);
    // A bare array has no name, and its one collection no title: the link's host.
    EXPECT_EQ(rig.text("collections.import", {{"input", files.base() + "/exact.json"}}),
              R"({"name":")" + host + R"(","folders":1})");
    // With two collections neither title can stand for the pack, so the name falls back to the
    // host again.
    EXPECT_EQ(rig.text("collections.import", {{"input", files.base() + "/two.json"}}),
              R"({"name":")" + host + R"(","folders":2})");
    const std::string two =
        R"([{"title":"A","folders":[{"title":"F","sources":[{"type":"movie","catalogId":"c"}]}]},
                                {"title":"B","folders":[{"title":"F","sources":[{"type":"movie","catalogId":"c"}]}]}])";
    // The same two collections as pasted text have no host to fall back to, so the fixed name is
    // used.
    EXPECT_EQ(rig.text("collections.import", {{"input", two}}),
              R"({"name":"Imported collections","folders":2})");
    const std::string pasted =
        R"([{"title":"Solo","folders":[{"title":"F","sources":[{"type":"movie","catalogId":"c"}]}]}])";
    // A single titled collection lends its title to a pack that has no name of its own.
    EXPECT_EQ(rig.text("collections.import", {{"input", "  " + pasted + "\n"}}),
              R"({"name":"Solo","folders":1})");

    const auto record =
        store::get(rig.records(), profiles::data_key("default", "collections")).value();
    // Five different inputs give five packs, in the order they were imported: index 0 is the first
    // link and index 4 the last pasted text.
    ASSERT_EQ(record["packs"].size(), 5u);
    const Json& first = record["packs"][0];
    std::vector<std::string> keys;
    for (const auto& [k, v] : first.items())
        keys.push_back(k);
    // The comparison covers the order of the keys as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "url", "doc", "added"}));
    EXPECT_EQ(first["id"], "p" + sha256sum(rig.dir, link));
    EXPECT_EQ(first["url"], link);
    // The document is kept as it came, with the blanks in its name and the folder that wasn't
    // counted.
    EXPECT_EQ(first["doc"], j(kDoc));
    EXPECT_TRUE(first["added"].is_number_integer());
    // For pasted text the digest is taken over the text without its surrounding blanks.
    EXPECT_EQ(record["packs"][4]["id"], "p" + sha256sum(rig.dir, pasted));
    EXPECT_TRUE(record["packs"][4]["url"].is_null());
    // Nothing in this test touches the switch, so this is its starting value.
    EXPECT_EQ(record["builtin"], true);
}

TEST(CollectionsImport, AReimportMovesThePackToTheEndAndFetchesAgain) {
    CollectionsRig rig;
    FakeLists files;
    files.answer("/picks.json", kDoc);
    rig.mdblist.answer("/lists/u/one/json", vt::test::mdblist_export(1, 3));
    const std::string link = files.base() + "/picks.json";
    // Turned off before the imports, so that the later check can tell a kept value from the
    // default of true.
    ASSERT_TRUE(rig.call("collections.setBuiltin", {{"on", "FALSE"}}));
    ASSERT_TRUE(rig.call("collections.import", {{"input", link}}));
    rig.import_text(j(
        R"([{"title":"Other","folders":[{"title":"F","sources":[{"type":"movie","catalogId":"c"}]}]}])"));

    // A folder's id is built from the pack id, the collection id in lower case ("Rail" becomes
    // "rail") and the folder's own id.
    const std::string folder = "p" + sha256sum(rig.dir, link) + "-rail-one";
    ASSERT_EQ(rig.call("collections.folder", {{"id", folder}}).value()["items"].size(), 3u);
    ASSERT_EQ(rig.call("collections.folder", {{"id", folder}}).value()["items"].size(), 3u);
    EXPECT_EQ(rig.mdblist.count("/lists/u/one/json"), 1); // the second view came from the cache

    // The same link gives the same pack id, so the old pack is replaced and the count stays at
    // two. It stood before "Other" and now comes after it.
    ASSERT_TRUE(rig.call("collections.import", {{"input", link}}));
    EXPECT_EQ(files.count("/picks.json"), 2);
    auto list = packs(rig);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["id"], "p" + sha256sum(rig.dir, link));
    EXPECT_EQ(list[1]["name"], "Picks");
    EXPECT_EQ(rig.call("collections.list").value()["builtin"], false); // kept by the import
    ASSERT_TRUE(rig.call("collections.folder", {{"id", folder}}));
    // The import made the cached list stale: the same folder id now leads to a second request.
    EXPECT_EQ(rig.mdblist.count("/lists/u/one/json"), 2);

    // Removing keeps the cached list, but the key is gone.
    EXPECT_EQ(
        rig.text("collections.remove", {{"pack", " " + list[1]["id"].get<std::string>() + " "}}),
        "null");
    EXPECT_EQ(rig.text("collections.folder", {{"id", folder}}), "error: That collection is gone.");
    // Removing an unknown pack is no error; a missing argument is.
    EXPECT_EQ(rig.text("collections.remove", {{"pack", "p-unknown"}}), "null");
    EXPECT_EQ(rig.text("collections.remove"), "error: missing pack");
    EXPECT_EQ(packs(rig).size(), 1u);
}

TEST(CollectionsImport, ChangesAtTheSameTimeAreAllKept) {
    CollectionsRig rig;
    constexpr int kImports = 12;
    std::vector<std::thread> threads;
    for (int i = 0; i < kImports; ++i)
        threads.emplace_back([&rig, i] {
            // Each thread has its own title, hence its own digest and pack id, so no import can
            // replace another.
            Json doc = Json::array({Json{
                {"title", "T" + std::to_string(i)},
                {"folders",
                 Json::array({Json{{"title", "F"},
                                   {"sources", j(R"([{"type":"movie","catalogId":"c"}])")}}})}}});
            rig.call("collections.import", {{"input", doc.dump()}});
            // The switch is stored in the same record as the packs. If either change read the
            // record and wrote it back without excluding the other, a pack could be lost here.
            rig.call("collections.setBuiltin", {{"on", i % 2 == 0}});
        });
    // The threads use the rig by reference, so they must end before the packs are counted and the
    // rig goes away.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(packs(rig).size(), static_cast<std::size_t>(kImports));
}

TEST(CollectionsImport, SetBuiltinReadsItsSwitch) {
    CollectionsRig rig;
    const auto builtin = [&rig] { return rig.call("collections.list").value()["builtin"]; };
    ASSERT_TRUE(rig.call("collections.setBuiltin", {{"on", "FALSE"}}));
    EXPECT_EQ(builtin(), false);
    // A missing argument means on, and it has to overturn the "FALSE" stored just before.
    ASSERT_TRUE(rig.call("collections.setBuiltin"));
    EXPECT_EQ(builtin(), true);
    ASSERT_TRUE(rig.call("collections.setBuiltin", {{"on", false}}));
    // The switch was put to false one line up, so the true below can come from nothing but this
    // unknown word.
    ASSERT_TRUE(rig.call("collections.setBuiltin", {{"on", "maybe"}}));
    EXPECT_EQ(builtin(), true);
}
