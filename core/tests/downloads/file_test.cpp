// "downloads.json": the writer's exact text, the strict reader's table of accepted and refused
// files, and the list view.
#include "downloads/item.h"

#include <gtest/gtest.h>

namespace vt::downloads {
namespace {

// Pins the stored list's text in both directions, and the shape of the list view. entry() builds
// one valid stored object and swaps the first match of a fragment for another text, so a row of
// the reader's table can differ from a readable file by a single edit. A fragment that isn't found
// fails the test instead of letting an unchanged entry through, and an empty one returns the
// object as it is. Nothing here touches the disk: files are strings, and the list view gets a
// made-up existence check.
std::string entry(const std::string& replace_from, const std::string& replace_to) {
    std::string text =
        R"({"id":"a","meta":{"name":"Film"},"videoId":"tt1","episodeLabel":null,"source":"",)"
        R"("url":"http://x/f.mkv","headers":{"Referer":"r"},"path":"/v/Film.mkv",)"
        R"("status":"paused","received":400,"total":1000,"error":null,"added":-5})";
    if (!replace_from.empty()) {
        const auto at = text.find(replace_from);
        EXPECT_NE(at, std::string::npos) << replace_from;
        text.replace(at, replace_from.size(), replace_to);
    }
    return text;
}

TEST(DownloadsFile, WritesThirteenKeysInOrderWithTwoSpaces) {
    Item film;
    film.id = "0d6f4c2e-8a8b-4c1e-9f00-1234567890ab";
    film.meta = Json{{"id", "tt1"}, {"name", "Film"}};
    film.videoId = "tt1";
    film.url = "http://x/f.mkv";
    film.path = "/v/Film (2019).mkv";
    film.added = 1700000000000;
    film.speed = 99; // never stored
    // The fields left alone show how defaults are written: status "queued", counts of 0, and an
    // unset label or error as null, not as a missing key.
    EXPECT_EQ(write_items({film}), R"([
  {
    "id": "0d6f4c2e-8a8b-4c1e-9f00-1234567890ab",
    "meta": {
      "id": "tt1",
      "name": "Film"
    },
    "videoId": "tt1",
    "episodeLabel": null,
    "source": "",
    "url": "http://x/f.mkv",
    "headers": {},
    "path": "/v/Film (2019).mkv",
    "status": "queued",
    "received": 0,
    "total": 0,
    "error": null,
    "added": 1700000000000
  }
])");
    EXPECT_EQ(write_items({}), "[]");
    auto back = parse_items(write_items({film}));
    ASSERT_TRUE(back);
    // Comparing the two texts covers every stored field at once. The speed of 99 is lost in the
    // round trip without showing here, since it isn't part of the text.
    EXPECT_EQ(write_items(*back), write_items({film}));
}

// One bad entry refuses the whole list: the last row has a good entry followed by one with a
// boolean total, and the result is no list at all, not a list of one.
TEST(DownloadsFile, ReaderTakesTheFileWholeOrNotAtAll) {
    struct Case {
        std::string text;
        bool readable;
    };
    // Null and missing differ by key: meta may be null but not absent, while headers may be left
    // out. Numbers have to be written as plain integers, so 400.0 and 4e2 are refused although
    // both equal 400. A negative value is accepted for added but not for received. A repeated key,
    // a byte order mark or text after the closing bracket also refuses the file.
    const Case cases[] = {
        {"[]", true},
        {" \n[ ]\t\n", true},
        {"[" + entry("", "") + "]", true},
        // optional keys missing, or null
        {"[" + entry(R"("episodeLabel":null,)", "") + "]", true},
        {"[" + entry(R"("headers":{"Referer":"r"},)", "") + "]", true},
        {"[" + entry(R"("error":null,)", R"("error":"The source answered 500.",)") + "]", true},
        {"[" + entry(R"("meta":{"name":"Film"})", R"("meta":null)") + "]", true},
        // unknown keys are skipped (the list view's own among them)
        {"[" + entry(R"("added":-5)", R"("added":-5,"speed":12,"exists":true)") + "]", true},
        {"[" + entry(R"("status":"paused")", R"("status":"done")") + "," +
             entry(R"("id":"a")", R"("id":"b")") + "]",
         true},
        // refused
        {"", false},
        {"{}", false},
        {"[] x", false},
        {"[][]", false},
        {"\xEF\xBB\xBF[]", false},
        {"[" + entry("", ""), false},
        {"[" + entry("", "") + ",1]", false},
        {"[" + entry(R"("meta":{"name":"Film"},)", "") + "]", false},
        {"[" + entry(R"("path":"/v/Film.mkv",)", "") + "]", false},
        {"[" + entry(R"("status":"paused")", R"("status":"Paused")") + "]", false},
        {"[" + entry(R"("received":400)", R"("received":400.5)") + "]", false},
        {"[" + entry(R"("received":400)", R"("received":4e2)") + "]", false},
        {"[" + entry(R"("received":400)", R"("received":400.0)") + "]", false},
        {"[" + entry(R"("received":400)", R"("received":-1)") + "]", false},
        {"[" + entry(R"("total":1000)", R"("total":"1000")") + "]", false},
        {"[" + entry(R"("added":-5)", R"("added":1.5)") + "]", false},
        {"[" + entry(R"("id":"a")", R"("id":7)") + "]", false},
        {"[" + entry(R"("episodeLabel":null)", R"("episodeLabel":1)") + "]", false},
        {"[" + entry(R"("headers":{"Referer":"r"})", R"("headers":{"Referer":1})") + "]", false},
        {"[" + entry(R"("headers":{"Referer":"r"})", R"("headers":[])") + "]", false},
        {"[" + entry(R"("id":"a")", R"("id":"a","id":"b")") + "]", false},
        {"[" + entry("", "") + "," + entry(R"("total":1000)", R"("total":true)") + "]", false},
    };
    // The rows have no names, so a mismatch prints the text itself.
    for (const auto& c : cases) {
        auto parsed = parse_items(c.text);
        EXPECT_EQ(parsed.has_value(), c.readable) << c.text;
    }
}

TEST(DownloadsFile, ReadsEveryFieldAndDefaultsTheOptionalOnes) {
    // The headers key is cut out here, so the empty map below comes from the default; the label
    // and error are present as null and read as unset.
    auto parsed = parse_items("[" + entry(R"("headers":{"Referer":"r"},)", "") + "]");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
    const Item& item = (*parsed)[0];
    EXPECT_EQ(item.status, Status::paused);
    EXPECT_EQ(item.received, 400u);
    EXPECT_EQ(item.total, 1000u);
    EXPECT_EQ(item.added, -5);
    EXPECT_TRUE(item.headers.empty());
    EXPECT_FALSE(item.episodeLabel);
    EXPECT_FALSE(item.error);
    EXPECT_EQ(item.speed, 0u);
}

TEST(DownloadsFile, ListViewIsNewestFirstWithoutHeaders) {
    // Stored order is oldest first, so the view turns it round: items[0] comes out as view[2].
    std::vector<Item> items(3);
    items[0].id = "old";
    items[0].status = Status::done;
    items[0].path = "/gone.mkv";
    items[0].headers = {{"Authorization", "secret"}};
    items[1].id = "mid";
    items[1].status = Status::done;
    items[1].path = "/here.mkv";
    items[2].id = "new";
    items[2].status = Status::failed;
    items[2].path = "/gone.mkv";
    items[2].speed = 5;
    // Only /here.mkv exists for this check. The failed entry points to /gone.mkv and still shows
    // exists as true, while the done entry with the same path shows false.
    const Json view = list_view(items, [](const std::string& p) { return p == "/here.mkv"; });
    ASSERT_EQ(view.size(), 3u);
    EXPECT_EQ(view[0]["id"], "new");
    EXPECT_EQ(view[0]["exists"], true); // only a done entry can be missing
    EXPECT_EQ(view[0]["speed"], 5);
    EXPECT_EQ(view[1]["exists"], true);
    EXPECT_EQ(view[2]["id"], "old");
    EXPECT_EQ(view[2]["exists"], false);
    for (const auto& e : view) {
        EXPECT_FALSE(e.contains("headers"));
        // The 13 stored keys less headers make 12; speed and exists bring them to 14.
        EXPECT_EQ(e.size(), 14u);
    }
    // Searching the dumped text also catches a header value that turns up under some other key.
    EXPECT_EQ(json::dump(view[2]).find("secret"), std::string::npos);
}

} // namespace
} // namespace vt::downloads
