// The library records, the hidden list and the listed library.
#include "addons/resources.h"
#include "library/library.h"
#include "profiles/keys.h"
#include "support/scratch.h"
#include "support/temp_store.h"

#include <gtest/gtest.h>

using namespace vt;
using namespace vt::library;
using namespace vt::profiles;

namespace {

// Dereferences the result unchecked, so the JSON passed in must be one that read_meta_preview
// accepts.
media::MetaPreview title(const char* json) {
    return *media::read_meta_preview(Json::parse(json));
}

// Joins the ids in list order, so one comparison checks both membership and order; an empty list
// gives "".
std::string ids(const std::vector<media::MetaPreview>& list) {
    std::string out;
    for (const auto& m : list)
        out += (out.empty() ? "" : ",") + m.id;
    return out;
}

// A missing record comes back as null, which dumps as "null" and so differs from a stored empty
// list, "[]".
Json hidden_of(store::RecordStore& records) {
    return store::get(records, "profiles/p/data/hiddenLibrary").value_or(Json());
}

} // namespace

TEST(Library, AddWritesTheRecordAndClearsTheHiddenList) {
    test::TempStore records;
    records.set_time(5000);
    add_to_library(*records, "p",
                   title(R"({"id":"tt/1","name":"A","releaseInfo":2019,"imdbRating":null})"));
    // The slash becomes "_" in the key, where it would otherwise add a path level, while _id keeps
    // the original "tt/1".
    auto stored = store::get(*records, "profiles/p/library/tt_1");
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["_id"], "tt/1");
    EXPECT_EQ((*stored)["type"], "movie");
    EXPECT_EQ((*stored)["releaseInfo"], 2019);
    // A null field is dropped from the record, while the numeric releaseInfo stays a number.
    EXPECT_FALSE(stored->contains("imdbRating"));
    EXPECT_EQ((*stored)["temp"], false);
    EXPECT_EQ((*stored)["removed"], false);
    EXPECT_TRUE((*stored)["added"].is_number_integer());
    // The list is written even though nothing had been hidden.
    EXPECT_EQ(hidden_of(*records).dump(), "[]");
    EXPECT_EQ(ids(library::library(*records, "p")), "tt/1");
}

TEST(Library, RemoveHidesAndAddTakesItBack) {
    test::TempStore records;
    const auto m = title(R"({"id":"tt1","name":"A","type":"series"})");
    add_to_library(*records, "p", m);
    // The return value is the type of the removed record. The second call finds none and falls
    // back to "movie", and the id is still hidden only once.
    EXPECT_EQ(remove_from_library(*records, "p", "tt1"), "series");
    EXPECT_EQ(remove_from_library(*records, "p", "tt1"), "movie"); // no longer listed
    EXPECT_EQ(hidden_of(*records).dump(), R"(["tt1"])");
    EXPECT_FALSE(store::get(*records, "profiles/p/library/tt1"));
    EXPECT_EQ(ids(library::library(*records, "p")), "");

    // A record that comes back through sync stays out while the id is hidden.
    store::put(*records, "profiles/p/saved/tt1", Json::parse(R"({"_id":"tt1","name":"A"})"));
    EXPECT_EQ(ids(library::library(*records, "p")), "");
    add_to_library(*records, "p", m);
    EXPECT_EQ(ids(library::library(*records, "p")), "tt1");
    EXPECT_EQ(hidden_of(*records).dump(), "[]");
}

TEST(Library, ListingRules) {
    test::TempStore records;
    // Sets the clock before each write, so t becomes the record's time stamp, which the listing
    // sorts by.
    auto put_at = [&](std::int64_t t, const char* key, const char* json) {
        records.set_time(t);
        store::put(*records, key, Json::parse(json));
    };
    // Both copies share the id "a"; the saved one, stamped 200 against 100, wins, and its "title"
    // serves as the name.
    put_at(100, "profiles/p/library/a", R"({"_id":"a","name":"Old library copy"})");
    put_at(200, "profiles/p/saved/a", R"({"id":"a","title":"Newer saved copy"})");
    // The records r, t, n and x each drop out for a different reason: removed, temporary (the text
    // "TRUE" counts), without a name, and not an object.
    put_at(300, "profiles/p/library/r", R"({"_id":"r","name":"R","removed":true})");
    put_at(300, "profiles/p/library/t", R"({"_id":"t","name":"T","temp":"TRUE"})");
    put_at(300, "profiles/p/library/n", R"({"_id":"n"})");
    put_at(300, "profiles/p/library/x", R"([1,2])");
    put_at(400, "profiles/p/library/c", R"({"_id":"c","name":"C"})");
    put_at(400, "profiles/p/library/b", R"({"_id":"b","name":"B"})");
    put_at(500, "profiles/p/library/h", R"({"_id":"h","name":"H"})");
    put_at(500, "profiles/q/library/z", R"({"_id":"z","name":"Other profile"})");
    put_at(600, "profiles/p/data/hiddenLibrary", R"(["h", 5, null])");

    auto list = library::library(*records, "p");
    // Newest first: b and c at 400, then a at 200. c was written before b, so the tie is settled
    // by key and not by order of writing.
    EXPECT_EQ(ids(list), "b,c,a"); // equal times by key
    EXPECT_EQ(list[2].name, "Newer saved copy");
    // The number 5 is read as the text "5" and null is skipped.
    EXPECT_EQ(hidden_library(*records, "p"), (std::vector<std::string>{"h", "5"}));
}

TEST(Library, ImportBuildsTheRecordWithoutWriting) {
    test::TempStore records;
    auto [key, value] =
        import_library_item("p", title(R"({"id":"a/b","name":"N","genres":["x"]})"), 42);
    EXPECT_EQ(key, "profiles/p/library/a_b");
    // The whole dump is compared, so field order counts: the preview's own fields come first, then
    // the library's, ending with the time passed in.
    EXPECT_EQ(
        value.dump(),
        R"({"id":"a/b","type":"movie","name":"N","genres":["x"],"_id":"a/b","temp":false,"removed":false,"added":42})");
    EXPECT_FALSE(store::get(*records, key));
}

namespace {

// Reads the stored entry directly under the content lock, because store::get does not give the
// time stamp. A key with no entry yields -1.
std::int64_t modified_of(store::RecordStore& records, const std::string& key) {
    std::lock_guard guard(records.content_lock);
    auto it = records.content.records.find(key);
    return it == records.content.records.end() ? -1 : it->second->modified;
}

} // namespace

// A clock that moves on each reading shows every separate change: add and remove must each be
// one batch, so the record and the hidden list carry one time stamp.
TEST(Library, AddAndRemoveAreEachOneBatch) {
    test::ScratchDir dir;
    // The lambda holds its own share of the counter, so the clock works as long as the store keeps
    // it. Readings run 1001, 1002 and so on, so two separate writes cannot share a stamp.
    auto ticks = std::make_shared<std::atomic<std::int64_t>>(1000);
    auto records = store::open(dir / "records.json", [ticks] { return ++*ticks; });
    const std::string hidden = "profiles/p/data/hiddenLibrary";

    add_to_library(*records, "p", title(R"({"id":"tt1","name":"A"})"));
    EXPECT_EQ(modified_of(*records, "profiles/p/library/tt1"), modified_of(*records, hidden));

    // Adds a second copy under saved, so the removal has two records and the hidden list to stamp
    // together.
    store::put(*records, "profiles/p/saved/tt1", Json::parse(R"({"_id":"tt1"})"));
    remove_from_library(*records, "p", "tt1");
    const auto at = modified_of(*records, hidden);
    // A removed record keeps an entry with its time of removal, although store::get no longer
    // returns it.
    EXPECT_EQ(modified_of(*records, "profiles/p/library/tt1"), at);
    EXPECT_EQ(modified_of(*records, "profiles/p/saved/tt1"), at);
    EXPECT_EQ(hidden_of(*records).dump(), R"(["tt1"])");
}
