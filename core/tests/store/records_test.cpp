// The record store: reading rules, put semantics, the file on disk and concurrency.
#include "runtime/async.h"
#include "store/record_store.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace vt {
namespace {

using store::RecordStore;
using test::ScratchDir;
using test::slurp;
using test::spit;

// One text and what reading it should give. The dirty count is compared only for readable rows,
// and it counts the entries as they stand in the file: "a", "b", "a" gives 3.
struct ReadCase {
    const char* name;
    std::string text;
    int records; // -1: unreadable
    int dirty = 0;
};

TEST(RecordFile, ReadingRules) {
    // The brackets balance, so the text is well formed and only its depth can get it refused.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    // A record needs nothing but its key, and the file needs neither list. `modified` must be a
    // plain 64-bit integer: 9223372036854775807 and -5 pass, while one more than that maximum, 5.0
    // and null don't. One bad record makes the whole file unreadable. A repeated key is refused at
    // the top and in a record, but inside a value the later one is kept.
    const ReadCase cases[] = {
        {"empty object", "{}", 0},
        {"white space around", " \n{\"records\":[]}\t\r\n", 0},
        {"only dirty", R"({"dirty":["a","b","a"]})", 0, 3},
        {"unknown keys skipped", R"({"x":1,"records":[{"key":"a","other":2}]})", 1},
        {"value null is no value", R"({"records":[{"key":"a","value":null}]})", 1},
        {"duplicate inside a value keeps the later",
         R"({"records":[{"key":"a","value":{"k":1,"k":2}}]})", 1},
        {"largest modified", R"({"records":[{"key":"a","modified":9223372036854775807}]})", 1},
        {"negative modified", R"({"records":[{"key":"a","modified":-5}]})", 1},
        {"byte-order mark", "\xEF\xBB\xBF{}", -1},
        {"empty file", "", -1},
        {"trailing bytes", "{} x", -1},
        {"duplicate top key", R"({"records":[],"records":[]})", -1},
        {"duplicate record key", R"({"records":[{"key":"a","key":"b"}]})", -1},
        {"missing key", R"({"records":[{"value":1}]})", -1},
        {"modified 1.5", R"({"records":[{"key":"a","modified":1.5}]})", -1},
        {"modified 5.0", R"({"records":[{"key":"a","modified":5.0}]})", -1},
        {"modified 2^63", R"({"records":[{"key":"a","modified":9223372036854775808}]})", -1},
        {"modified null", R"({"records":[{"key":"a","modified":null}]})", -1},
        {"records null", R"({"records":null})", -1},
        {"deleted as text", R"({"records":[{"key":"a","deleted":"true"}]})", -1},
        {"dirty holds a number", R"({"dirty":[1]})", -1},
        {"top is an array", "[]", -1},
        {"nested too deep", R"({"records":[{"key":"a","value":)" + deep + "}]}", -1},
    };
    for (auto& c : cases) {
        auto file = store::read_store_file(c.text);
        // Leaves the row here, since a refused file has no records to count.
        if (c.records < 0) {
            EXPECT_FALSE(file.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(file.has_value()) << c.name << ": " << file.error();
        EXPECT_EQ(static_cast<int>(file->records.size()), c.records) << c.name;
        EXPECT_EQ(static_cast<int>(file->dirty.size()), c.dirty) << c.name;
    }
}

TEST(RecordFile, FieldsAndDefaults) {
    auto file = store::read_store_file(
        R"({"records":[{"key":"a","value":{"z":1,"y":[1,2]},"modified":7,"deleted":true},{"key":"b"}]})");
    ASSERT_TRUE(file);
    auto& a = file->records[0];
    // The value comes out with "z" still before "y", so reading keeps the order of the keys and
    // doesn't sort them.
    EXPECT_EQ(a.value->dump(), R"({"z":1,"y":[1,2]})");
    EXPECT_EQ(a.modified, 7);
    EXPECT_TRUE(a.deleted);
    auto& b = file->records[1];
    // A record without a value holds an empty optional, not a JSON null.
    EXPECT_FALSE(b.value);
    EXPECT_EQ(b.modified, 0);
    EXPECT_FALSE(b.deleted);
    // The value is left out altogether when there is none, while `modified` and `deleted` are
    // written even at their defaults.
    EXPECT_EQ(store::sync_record_to_value(b).dump(), R"({"key":"b","modified":0,"deleted":false})");
}

// The clock reads the caller's variable by reference, so a test moves time by assigning to `now`.
// The variable has to outlive the store, which is why it is declared before it.
std::shared_ptr<RecordStore> open_with_clock(const std::filesystem::path& p, std::int64_t& now) {
    return store::open(p, [&now] { return now; });
}

TEST(RecordStore, RoundTripIsByteExact) {
    ScratchDir dir;
    auto path = dir / "records.json";
    const std::string canonical = slurp(test::fixture("records_canonical.json"));
    spit(path, canonical);
    auto s = store::open(path);
    // Nothing has changed since opening, so the save is asked for by hand. It runs on the writer's
    // thread, and the file may be compared only after the flush.
    store::save_snapshot(*s);
    s->writer->flush();
    EXPECT_EQ(slurp(path), canonical);
    EXPECT_EQ(test::mode_of(path), 0600u);
}

TEST(RecordStore, PutStampsDirtyAndTombstones) {
    ScratchDir dir;
    std::int64_t now = 1000;
    auto s = open_with_clock(dir / "records.json", now);

    // Both changes meet the clock at 1000. The first is stamped 1000 and the second has to be
    // later than the record it replaces, so it gets 1001.
    sync::put_records(*s, {{"k", Json(1)}, {"k", Json(2)}});
    // The listing takes two prefixes; giving the same one twice asks for just that one.
    auto listed = store::list_by_prefix(*s, "k", "k");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].modified, 1001); // the second change of one batch is one later
    EXPECT_EQ(*store::get(*s, "k"), Json(2));

    now = 10; // the clock goes back
    store::put(*s, "k", Json(3));
    // The clock says 10, but the record already has 1001, so the stamp is one past it. Stamps of a
    // key keep rising even when the clock doesn't.
    EXPECT_EQ(store::list_by_prefix(*s, "k", "k")[0].modified, 1002);

    now = 5000;
    store::put(*s, "never", std::nullopt); // deleting a key never set leaves a tombstone
    EXPECT_FALSE(store::get(*s, "never"));
    EXPECT_TRUE(store::list_by_prefix(*s, "never", "never").empty());
    {
        // Neither get nor the listing shows a tombstone, so the test looks into the content
        // itself. It needs the lock for that, as the writer's thread copies the same content.
        std::lock_guard g(s->content_lock);
        auto& r = *s->content.records.at("never");
        EXPECT_TRUE(r.deleted);
        EXPECT_EQ(r.modified, 5000);
        EXPECT_TRUE(s->content.dirty.count("never"));
    }
    // One for the batch of two and one for each of the two puts: a batch counts as a single
    // change.
    EXPECT_EQ(s->changes->value(), 3u);
}

TEST(RecordStore, ListByPrefixTakesEitherPrefixAndRecordsWithoutValue) {
    ScratchDir dir;
    // "p/library/c" is deleted and "q/library/d" matches neither prefix, so two of the four
    // records remain.
    spit(
        dir / "records.json",
        R"({"records":[{"key":"p/library/a"},{"key":"p/saved/b","value":1},{"key":"p/library/c","deleted":true},{"key":"q/library/d","value":2}]})");
    auto s = store::open(dir / "records.json");
    auto found = store::list_by_prefix(*s, "p/library/", "p/saved/");
    std::vector<std::string> keys;
    for (auto& r : found)
        keys.push_back(r.key);
    // Sorted first, so the test doesn't depend on the order in which the listing gives the two
    // prefixes.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"p/library/a", "p/saved/b"}));
    EXPECT_FALSE(store::get(*s, "p/library/a")); // listed, but without a value to get
}

TEST(RecordStore, EmptyBatchChangesAndSavesNothing) {
    ScratchDir dir;
    auto s = store::open(dir / "records.json");
    sync::put_records(*s, {});
    // Would wait for a save that had been asked for, so the missing file below means that none
    // was, not that it is late.
    s->writer->flush();
    EXPECT_EQ(s->changes->value(), 0u);
    EXPECT_EQ(s->generation.load(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir / "records.json"));
}

TEST(RecordStore, LaterRecordOfTheSameKeyWins) {
    ScratchDir dir;
    spit(dir / "records.json",
         R"({"records":[{"key":"a","value":1},{"key":"a","value":2}],"dirty":["x"]})");
    auto s = store::open(dir / "records.json");
    EXPECT_EQ(*store::get(*s, "a"), Json(2));
    std::lock_guard g(s->content_lock);
    // "x" is dirty without having a record, and opening has to keep it.
    EXPECT_TRUE(s->content.dirty.count("x"));
}

TEST(RecordStore, UnreadableFileIsMovedAsideBeforeTheFirstSave) {
    ScratchDir dir;
    auto path = dir / "records.json";
    const std::string bad = R"({"records":[{"key":"a","modified":1.5}]})";
    spit(path, bad);
    auto s = store::open(path);
    // The whole file is refused for its one bad record, and the store opens empty instead of
    // failing.
    EXPECT_FALSE(store::get(*s, "a"));
    store::put(*s, "b", Json("new"));
    s->writer->flush();
    auto fresh = store::read_store_file(slurp(path));
    ASSERT_TRUE(fresh);
    // Nothing is carried over from the bad file: the new one holds only the record put after
    // opening.
    ASSERT_EQ(fresh->records.size(), 1u);
    EXPECT_EQ(fresh->records[0].key, "b");
    int aside = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("records.json.bad-", 0) == 0) {
            // The file set aside must keep its exact bytes, since it is the only copy left of what
            // was there.
            EXPECT_EQ(slurp(e.path()), bad);
            ++aside;
        }
    EXPECT_EQ(aside, 1);
}

TEST(RecordStore, MissingTargetLoadsTheTemporaryFile) {
    ScratchDir dir;
    // The state left when a save has written its temporary file but hasn't renamed it yet, with no
    // earlier target in place.
    spit(dir / "records.json.tmp", R"({"records":[{"key":"a","value":"kept"}]})");
    auto s = store::open(dir / "records.json");
    EXPECT_EQ(*store::get(*s, "a"), Json("kept"));
}

// The writer copies the content, then waits for the file lock (held here); a newer save
// requested meanwhile overtakes it, so only the newest copy reaches the file.
TEST(RecordStore, OvertakenSaveWritesNothingAndTheNewestStays) {
    ScratchDir dir;
    auto path = dir / "records.json";
    auto s = store::open(path);
    {
        std::unique_lock hold(s->file_lock);
        store::put(*s, "a", Json(1));
        // Gives the writer time to copy the content with only "a" in it and to reach the held
        // lock. The expected result doesn't hang on this wait; a slow writer merely copies both
        // records at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Leaving the block after this lets the file lock go. The flush has to come later, because
        // it waits for a writer that can't finish while the lock is held.
        store::put(*s, "b", Json(2));
    }
    s->writer->flush();
    auto file = store::read_store_file(slurp(path));
    ASSERT_TRUE(file);
    // One record here would mean that the older copy was written last.
    EXPECT_EQ(file->records.size(), 2u);
}

TEST(RecordStore, ConcurrentPutsThenReopenGiveTheSameContent) {
    ScratchDir dir;
    auto path = dir / "records.json";
    auto s = store::open(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // 1000 puts over 300 keys: the first 100 keys of each thread are written four times
            // and the rest three times. The threads never share a key, so 8 × 300 = 2400 records
            // remain.
            for (int i = 0; i < 1000; ++i)
                store::put(*s, "t" + std::to_string(t) + "/" + std::to_string(i % 300), Json(i));
        });
    for (auto& th : threads)
        th.join();
    s->writer->flush();
    // A second store on the same path sees only what is on disk, so the first one has to be
    // flushed before this.
    auto again = store::open(path);
    std::lock_guard a(s->content_lock), b(again->content_lock);
    // With equal sizes, finding each key of the first store in the second proves that both hold
    // the same keys.
    ASSERT_EQ(again->content.records.size(), s->content.records.size());
    for (auto& [key, r] : s->content.records) {
        auto& o = *again->content.records.at(key);
        EXPECT_EQ(o.value->dump(), r->value->dump()) << key;
        EXPECT_EQ(o.modified, r->modified) << key;
    }
    EXPECT_EQ(again->content.dirty, s->content.dirty);
}

// A save walks the dirty keys beside the records: the keys of records and those without one
// (read from a file, or left by a merge) come out together, in key order.
TEST(RecordStore, ASaveWritesEveryDirtyKeyInKeyOrder) {
    ScratchDir dir;
    auto s = store::open(dir / "records.json");
    sync::put_records(*s, {{"b", Json(1)}, {"d", Json(2)}, {"f", Json(3)}});
    {
        std::lock_guard g(s->content_lock);
        // These fall before, between and after the records' keys, and "ff" comes right behind "f",
        // which is its prefix. Together they reach the places where a side-by-side walk could skip
        // a key or write one twice.
        for (const char* loose : {"g", "a", "e", "c", "ff"})
            s->content.dirty.insert(loose);
        // Leaves a record that isn't dirty in the middle, so the walk also has to pass over one.
        s->content.dirty.erase("d");
        // The content was changed directly and not through a put, so the revision has to be moved
        // on by hand.
        ++s->content.revision;
    }
    store::save_snapshot(*s);
    s->writer->flush();
    const Json file = Json::parse(slurp(dir / "records.json"));
    // "d" is missing although it has a record, and the keys without a record stand in their sorted
    // places.
    EXPECT_EQ(file["dirty"], Json::parse(R"(["a","b","c","e","f","ff","g"])"));
    EXPECT_EQ(file["records"].size(), 3u);
    auto again = store::open(dir / "records.json");
    std::lock_guard a(s->content_lock), b(again->content_lock);
    EXPECT_EQ(again->content.dirty, s->content.dirty);
}

TEST(RecordStore, UpdateNeverLosesAConcurrentChange) {
    ScratchDir dir;
    auto s = store::open(dir / "records.json");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Reading the old list and storing the longer one must be a single step. If two
            // threads extended the same old list, one entry would be lost and the end count would
            // fall below 8 × 200 = 1600.
            for (int i = 0; i < 200; ++i)
                store::update(
                    *s, "profiles/default/data/hiddenLibrary", [](std::optional<Json> old) {
                        // The first call finds no record and gets an empty optional, so it starts
                        // from an empty array.
                        Json list = old && old->is_array() ? std::move(*old) : Json::array();
                        list.push_back(list.size());
                        return list;
                    });
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(store::get(*s, "profiles/default/data/hiddenLibrary")->size(), 1600u);
}

// A child saves a counter in a burst and reports each save it has seen finish; killed in the
// middle, it leaves a file that reads and holds at least the last reported counter.
TEST(RecordStore, KilledDuringABurstLeavesAReadableFile) {
    ScratchDir dir;
    auto path = dir / "records.json";
    int fds[2];
    // The pipe must exist before the fork so that both processes hold its ends.
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        // Opened only in the child, because a fork carries over just the calling thread and a
        // writer started earlier would be missing here.
        auto s = store::open(path);
        // The loop has no end of its own: the child stops by being killed or by _exit, so it never
        // runs on into the parent's checks.
        for (std::int64_t i = 1;; ++i) {
            // 50 values of 200 characters put at least 10,000 bytes into each full save, which
            // keeps the writer busy for longer and makes a kill in the middle of one likelier.
            for (int k = 0; k < 50; ++k)
                store::put(*s, "filler/" + std::to_string(k), Json(std::string(200, 'x')));
            store::put(*s, "counter", Json(i));
            // A number is sent only after the flush, so each one the parent reads was already on
            // disk. The four rounds in between are saved without waiting, which leaves saves under
            // way when the kill comes.
            if (i % 5 == 0) {
                s->writer->flush();
                if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(1);
            }
        }
    }
    ::close(fds[1]);
    std::int64_t last = 0, got = 0;
    // Reports come as 5, 10, 15 and so on, so 300 is reached after 60 of them. If the child ends
    // early, the read returns 0, because the parent has closed its own writing end.
    while (last < 300 && ::read(fds[0], &got, sizeof got) == sizeof got)
        last = got;
    ::kill(pid, SIGKILL);
    // Takes in what the child reported between the last read and its death. Those saves were
    // finished too, so the file has to hold them.
    while (::read(fds[0], &got, sizeof got) == sizeof got)
        last = got;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Makes sure that the child died of the signal and didn't leave through _exit after a failed
    // write.
    ASSERT_TRUE(WIFSIGNALED(status));

    // The text is read directly before the store is opened, since open also accepts an unreadable
    // file and just starts without its records.
    auto file = store::read_store_file(slurp(path));
    ASSERT_TRUE(file) << file.error();
    auto s = store::open(path);
    auto counter = store::get(*s, "counter");
    ASSERT_TRUE(counter);
    // Saves that finished after the last report may have reached the file as well, so the counter
    // can be higher but not lower.
    EXPECT_GE(counter->get<std::int64_t>(), last);
}

TEST(RecordStore, ListByPrefixGivesEachRecordOnceWhenThePrefixesOverlap) {
    ScratchDir dir;
    auto s = store::open(dir / "records.json");
    // "p" sorts just before the keys under "p/" and "p0" just after them, as '0' follows '/'. Both
    // would slip in if the bounds of the range were off by one.
    for (std::string key : {"p/a", "p/a/b", "p/b", "p0", "p"})
        store::put(*s, key, Json(1));
    auto keys = [&](std::string_view first, std::string_view second) {
        std::vector<std::string> out;
        for (auto& r : store::list_by_prefix(*s, first, second))
            out.push_back(r.key);
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> all = {"p/a", "p/a/b", "p/b"};
    EXPECT_EQ(keys("p/", "p/"), all);
    // One prefix lies inside the other, in both orders. "p/a" and "p/a/b" match both and must
    // still come once.
    EXPECT_EQ(keys("p/a", "p/"), all);
    EXPECT_EQ(keys("p/", "p/a"), all);
    // Here the prefixes don't overlap and the later one in key order is given first. "p/a" itself
    // is left out, as it doesn't begin with "p/a/".
    EXPECT_EQ(keys("p/b", "p/a/"), (std::vector<std::string>{"p/a/b", "p/b"}));
}

// The look-up by key order must find exactly what a walk over every record finds.
std::vector<std::string> children_by_walk(RecordStore& s, const std::string& parent,
                                          const std::string& leaf) {
    std::vector<std::string> out;
    std::lock_guard g(s.content_lock);
    for (auto& [key, r] : s.content.records) {
        if (r->deleted || !key.starts_with(parent)) continue;
        auto rest = key.substr(parent.size());
        // Splits at the first slash after the parent, and all that follows must equal the leaf.
        // For "profiles/c/x/meta" the rest is "c/x/meta" and "x/meta" isn't "meta", so only direct
        // children count.
        auto slash = rest.find('/');
        if (slash != std::string::npos && rest.substr(slash + 1) == leaf) out.push_back(key);
    }
    return out;
}

// The keys are kept in the order list_children gives them, unsorted, so comparing the results
// checks the order too.
std::vector<std::string> children(RecordStore& s, const std::string& parent,
                                  const std::string& leaf) {
    std::vector<std::string> out;
    for (auto& r : store::list_children(s, parent, leaf))
        out.push_back(r.key);
    return out;
}

TEST(RecordStore, ChildrenFollowPutsTombstonesAndReopen) {
    ScratchDir dir;
    auto path = dir / "records.json";
    auto s = store::open(path);
    // Ids that sort around each other ('!' and '.' sort before '/', '0' right after it), keys
    // without the leaf, with a deeper leaf, and with nothing after the parent.
    for (std::string key :
         {"profiles/a/meta", "profiles/a!x/meta", "profiles/a.b/meta", "profiles/a0/meta",
          "profiles/a/library/tt1", "profiles/b/library/tt1", "profiles/c/x/meta", "profiles/zz",
          "profiles/", "profiles/d/meta/more", "profilesX/e/meta", "other/f/meta"})
        store::put(*s, key, Json::object());
    // The order is that of the whole keys and not of the ids: "a" alone sorts before "a!x", but
    // "a/meta" comes after "a!x/meta" because '!' is lower than '/'.
    const std::vector<std::string> expected = {"profiles/a!x/meta", "profiles/a.b/meta",
                                               "profiles/a/meta", "profiles/a0/meta"};
    EXPECT_EQ(children(*s, "profiles/", "meta"), expected);
    EXPECT_EQ(children(*s, "profiles/", "meta"), children_by_walk(*s, "profiles/", "meta"));

    store::put(*s, "profiles/a.b/meta", std::nullopt); // a tombstone
    store::put(*s, "profiles/b/meta", Json::object());
    store::put(*s, "profiles/a0/meta", std::nullopt);
    // A key that was deleted and put again has to be found once, neither lost nor listed twice.
    store::put(*s, "profiles/a0/meta", Json::object()); // back again
    const std::vector<std::string> after = {"profiles/a!x/meta", "profiles/a/meta",
                                            "profiles/a0/meta", "profiles/b/meta"};
    EXPECT_EQ(children(*s, "profiles/", "meta"), after);

    // Lets go of the store first and then waits for the pending saves, so that the file is
    // complete before it is opened again.
    s.reset();
    store::flush_all();
    auto again = store::open(path);
    // The look-up has to come out the same when it is built from the file, with the tombstone of
    // "a.b" still left out.
    EXPECT_EQ(children(*again, "profiles/", "meta"), after);
    EXPECT_EQ(children(*again, "profiles/", "meta"), children_by_walk(*again, "profiles/", "meta"));
}

TEST(RecordStore, ChangedSinceNamesEachChangedKeyOnce) {
    ScratchDir dir;
    auto s = store::open(dir / "records.json");
    store::put(*s, "p/a", Json(1));
    store::put(*s, "q/b", Json(2));
    // Without a starting point the reader gets everything under the prefix, marked as whole. "q/b"
    // lies outside it and isn't given.
    auto first = store::changed_since(*s, std::nullopt, {"p/"});
    EXPECT_TRUE(first.whole);
    ASSERT_EQ(first.records.size(), 1u);

    store::put(*s, "p/a", Json(3));
    store::put(*s, "p/a", std::nullopt);
    store::put(*s, "q/b", Json(4));
    sync::put_records(*s, {{"p/c", Json(5)}, {"p/d", Json(6)}});
    // "p/a" changed twice and "p/c" matches both prefixes, yet each comes once and in its latest
    // state, which for "p/a" is the tombstone. The reader needs that to learn of the deletion.
    auto next = store::changed_since(*s, first.applied, {"p/", "p/c"});
    EXPECT_FALSE(next.whole);
    ASSERT_EQ(next.records.size(), 3u);
    EXPECT_EQ(next.records[0]->key, "p/a");
    EXPECT_TRUE(next.records[0]->deleted);
    EXPECT_EQ(next.records[1]->key, "p/c");
    EXPECT_EQ(next.records[2]->key, "p/d");
    // `applied` is where the next question starts; with no change since then there is nothing to
    // give.
    EXPECT_TRUE(store::changed_since(*s, next.applied, {"p/"}).records.empty());

    // A reader further behind than the store remembers gets the whole prefix again.
    for (std::size_t i = 0; i <= RecordStore::recent_limit; ++i)
        store::put(*s, "q/b", Json(int(i)));
    auto behind = store::changed_since(*s, next.applied, {"p/"});
    EXPECT_TRUE(behind.whole);
    EXPECT_EQ(behind.records.size(), 3u); // p/a's tombstone, p/c and p/d
}

} // namespace
} // namespace vt
