// The account sync's merge of pulled records, as a table: the store before, what was pushed and
// pulled, and the store after with its dirty keys and whether the change watch moved.
#include "runtime/async.h"
#include "store/record_store.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vt::store {
namespace {

// A record as the table writes it: "key=value@modified", the value as compact JSON or "-" for a
// tombstone, and a trailing "*" when the key is dirty.
struct Spec {
    SyncRecord record;
    bool dirty = false;
};

// The first '=' ends the key and the last '@' starts the modified time, so a value may hold either
// character itself: b={"x":[1]}@3 gives key b, value {"x":[1]} and modified 3. Both marks must be
// present.
Spec spec(std::string text) {
    Spec s;
    if (text.ends_with('*')) {
        s.dirty = true;
        text.pop_back();
    }
    const auto eq = text.find('=');
    const auto at = text.rfind('@');
    s.record.key = text.substr(0, eq);
    const std::string value = text.substr(eq + 1, at - eq - 1);
    // Tested before parsing, since a lone "-" is not valid JSON and Json::parse would throw. A
    // tombstone's value stays unset.
    if (value == "-")
        s.record.deleted = true;
    else
        s.record.value = Json::parse(value);
    s.record.modified = std::stoll(text.substr(at + 1));
    return s;
}

// Splits at whitespace, so a value in the list must be written without spaces. Order and repeated
// keys are kept, and an empty list gives no specs, which is how the table says that nothing was
// pushed or pulled.
std::vector<Spec> specs(const std::string& list) {
    std::vector<Spec> out;
    std::istringstream words(list);
    for (std::string w; words >> w;)
        out.push_back(spec(w));
    return out;
}

// Drops the dirty flags: a "*" in a pushed or pulled list has no effect.
std::vector<SyncRecord> records_of(const std::string& list) {
    std::vector<SyncRecord> out;
    for (auto& s : specs(list))
        out.push_back(std::move(s.record));
    return out;
}

// Fills the content directly instead of putting records one by one, so the dirty set is exactly
// the starred keys.
std::shared_ptr<RecordStore> store_of(const test::ScratchDir& dir, const std::string& list) {
    RecordStore::Content c;
    for (auto& s : specs(list)) {
        if (s.dirty) c.dirty.insert(s.record.key);
        // Copied first because the same call moves the record away; a reference to its key could
        // be read after the move.
        std::string key = s.record.key;
        c.records.emplace(key, std::make_shared<const SyncRecord>(std::move(s.record)));
    }
    return std::make_shared<RecordStore>(dir / "records.json", std::move(c), false,
                                         [] { return std::int64_t{1000}; });
}

// Writes the store back in the notation that spec() reads, so a row can compare plain text. It
// takes content_lock, which the caller must not hold. The loop walks the records, so a dirty key
// without a record does not show up.
std::string describe(RecordStore& store) {
    std::lock_guard guard(store.content_lock);
    std::string out;
    for (const auto& [key, r] : store.content.records) {
        if (!out.empty()) out += ' ';
        out += key + "=" +
               (r->deleted ? "-"
                : r->value ? r->value->dump()
                           : "none") +
               "@" + std::to_string(r->modified) + (store.content.dirty.count(key) ? "*" : "");
    }
    return out;
}

TEST(RecordMerge, PulledRecordsAgainstLocalChanges) {
    struct Case {
        const char* what;
        const char* before;
        const char* pushed;
        const char* pulled;
        const char* after;
        // Whether the value of the change watch differs after the merge.
        bool bumped;
    };
    // The rows expect the push to be settled before the pull. With k=1@10* stored and k=1@10
    // pushed, the key becomes clean and so takes even k=0@5. With k=2@20* stored, the pushed
    // k=1@10 no longer matches, the key stays dirty, and a pulled copy wins only from modified 20
    // upwards: 15 is dropped, 25 replaces it.
    const Case cases[] = {
        {"a pushed record not changed again takes the account's copy, even an older one", "k=1@10*",
         "k=1@10", "k=0@5", "k=0@5", true},
        {"a record changed during its push stays dirty and drops an older pulled copy", "k=2@20*",
         "k=1@10", "k=0@15", "k=2@20*", false},
        {"... but a newer pulled copy replaces it", "k=2@20*", "k=1@10", "k=3@25", "k=3@25", true},
        {"an equal modified goes to the account", "k=2@20*", "", "k=3@20", "k=3@20", true},
        {"a key that is not dirty takes the pulled record, older or not", "k=2@20", "", "k=0@5",
         "k=0@5", true},
        {"a pulled deletion leaves a tombstone", "k=1@10", "", "k=-@30", "k=-@30", true},
        {"an identical record changes nothing", "k=1@10", "", "k=1@10", "k=1@10", false},
        {"an identical record still clears a dirty key", "k=1@10*", "", "k=1@10", "k=1@10", false},
        {"the same key twice: both in turn, the later stays", "", "", "k=1@5 k=2@4", "k=2@4", true},
        {"{} after a push: the pushed keys are clean, nothing else moves", "a=1@10* b=2@11*",
         "a=1@10 b=2@11", "", "a=1@10 b=2@11", false},
        {"a pushed key without a record stays as it was", "a=1@10*", "z=1@1", "", "a=1@10*", false},
        {"a new key from the account is added; a local-only one is kept", "a=1@10*", "",
         "b={\"x\":[1]}@3", "a=1@10* b={\"x\":[1]}@3", true},
    };
    for (const auto& c : cases) {
        test::ScratchDir dir;
        auto store = store_of(dir, c.before);
        // Read once the store is built, so only the merge can make a difference.
        const auto seen = store->changes->value();
        // The pulled list goes before the pushed one, the reverse of the table's columns. Both
        // have the same type, so a swap would still compile.
        sync::merge_pulled_records(*store, records_of(c.pulled), records_of(c.pushed));
        EXPECT_EQ(describe(*store), c.after) << c.what;
        EXPECT_EQ(store->changes->value() != seen, c.bumped) << c.what;
    }
}

// Both keys hold the same local change and get the same older copy, so only the predicate
// separates them: 10 loses to 20 for "keep", while "take" is replaced and ends clean.
TEST(RecordMerge, AForcedKeyReplacesANewerLocalChange) {
    test::ScratchDir dir;
    auto store = store_of(dir, "keep=2@20* take=2@20*");
    const auto force = [](std::string_view key) { return key == "take"; };
    sync::merge_pulled_records(*store, records_of("keep=1@10 take=1@10"), {}, force);
    EXPECT_EQ(describe(*store), "keep=2@20* take=1@10");
}

TEST(RecordMerge, SavesEveryTimeAndNeverWakesTheSync) {
    test::ScratchDir dir;
    auto store = store_of(dir, "k=1@10");
    // Identical to the stored record, yet the file is expected to exist after the flush.
    sync::merge_pulled_records(*store, records_of("k=1@10"), {});
    store::flush_all();
    EXPECT_TRUE(std::filesystem::exists(dir / "records.json"));
    sync::merge_pulled_records(*store, records_of("k=2@11 n=1@1"), {});
    store::flush_all();
    const auto saved = read_store_file(test::slurp(dir / "records.json"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->records.size(), 2u);
    EXPECT_TRUE(saved->dirty.empty());
    // No permit was left for the account sync: a wait ends only by its token.
    async::CancelToken stop;
    // Cancelled before the wait, which would otherwise block the test when there is no permit.
    stop.cancel();
    EXPECT_FALSE(async::block_on(store->sync_wake->wait(stop)));
}

TEST(RecordMerge, AMergeThatChangesNothingWritesNothing) {
    test::ScratchDir dir;
    auto store = store_of(dir, "k=1@10*");
    sync::merge_pulled_records(*store, records_of("k=1@10"), {}); // clears the dirty key
    store::flush_all();
    // Text the store would never write, so that any later save shows, even one with unchanged
    // records.
    test::spit(dir / "records.json", "as written");
    sync::merge_pulled_records(*store, records_of("k=1@10"), {});
    store::flush_all();
    EXPECT_EQ(test::slurp(dir / "records.json"), "as written");
    // The counter-check: a real change does replace the marker text, so its survival above means
    // that no save took place.
    sync::merge_pulled_records(*store, records_of("k=2@11"), {});
    store::flush_all();
    EXPECT_NE(test::slurp(dir / "records.json"), "as written");
}

TEST(RecordMerge, ReadersOfChangesSeeMergedKeys) {
    test::ScratchDir dir;
    auto store = store_of(dir, "p/a=1@10");
    // Read only for its position, from which the second call continues.
    const auto before = changed_since(*store, std::nullopt, {"p/"});
    sync::merge_pulled_records(*store, records_of("p/a=1@10 p/b=2@5 q/c=3@1"), {});
    const auto after = changed_since(*store, before.applied, {"p/"});
    ASSERT_FALSE(after.whole);
    // Of the three pulled records, p/a is identical to the stored one and q/c lies outside the
    // prefix, which leaves p/b.
    ASSERT_EQ(after.records.size(), 1u);
    EXPECT_EQ(after.records[0]->key, "p/b");
}

TEST(RecordMerge, DirtyRecordsAreWhatThePushCarries) {
    test::ScratchDir dir;
    auto store = store_of(dir, "a=1@10* b=-@11* c=3@12");
    {
        std::lock_guard guard(store->content_lock);
        // A dirty key with no record behind it. It must be left out of the result, as must the
        // clean "c", hence two records below.
        store->content.dirty.insert("gone");
    }
    auto dirty = sync::dirty_records(*store);
    // Sorted so that the checks by index do not depend on the order in which the records are
    // returned.
    std::sort(dirty.begin(), dirty.end(),
              [](const SyncRecord& x, const SyncRecord& y) { return x.key < y.key; });
    ASSERT_EQ(dirty.size(), 2u);
    EXPECT_EQ(sync_record_to_value(dirty[0]).dump(),
              R"({"key":"a","value":1,"modified":10,"deleted":false})");
    // A tombstone is sent without a "value" field, not with a null one.
    EXPECT_EQ(sync_record_to_value(dirty[1]).dump(), R"({"key":"b","modified":11,"deleted":true})");
}

} // namespace
} // namespace vt::store
