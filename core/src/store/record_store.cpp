#include "store/record_store.h"

#include "runtime/wall_clock.h"
#include "store/store_file.h"

#include "runtime/async.h"

#include <algorithm>
#include <chrono>

namespace vt::store {
namespace {

RecordStore::Content build_content(StoreFile file) {
    RecordStore::Content c;
    // The store writes its records in key order, so each one normally goes at the end: with the
    // end as the hint, filling the map is linear instead of a search per record.
    for (auto& r : file.records) {
        std::string key = r.key;
        c.records.insert_or_assign(c.records.end(), std::move(key),
                                   std::make_shared<const SyncRecord>(std::move(r)));
    }
    for (auto& k : file.dirty)
        c.dirty.insert(c.dirty.end(), std::move(k)); // in key order as written
    return c;
}

// Notes a change of key for changed_since; under content_lock.
void note_change(RecordStore::Content& c, const std::string& key) {
    ++c.revision;
    ++c.applied;
    c.recent.push_back(key);
    if (c.recent.size() > RecordStore::recent_limit) c.recent.pop_front();
}

// Applies one change under content_lock.
void apply(RecordStore::Content& c, std::string key, std::optional<Json> value, std::int64_t now) {
    auto it = c.records.find(key);
    std::int64_t next = it != c.records.end() ? it->second->modified + 1 : 1;
    bool deleted = !value.has_value();
    auto record = std::make_shared<const SyncRecord>(
        SyncRecord{key, std::move(value), std::max(now, next), deleted});
    c.dirty.insert(key);
    note_change(c, key);
    if (it != c.records.end())
        it->second = std::move(record);
    else
        c.records.emplace(std::move(key), std::move(record));
}

bool under_any(std::string_view key, const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& p) { return key.starts_with(p); });
}

// Calls fn with every record whose key starts with prefix, in key order; under content_lock.
template <class Fn>
void for_prefix(const RecordStore::Content& c, std::string_view prefix, Fn&& fn) {
    for (auto it = c.records.lower_bound(prefix);
         it != c.records.end() && std::string_view(it->first).starts_with(prefix); ++it)
        fn(it->first, it->second);
}

std::vector<SyncRecord> copies(const std::vector<RecordStore::RecordPtr>& found) {
    std::vector<SyncRecord> out;
    out.reserve(found.size());
    for (auto& r : found)
        out.push_back(*r);
    return out;
}

void after_change(RecordStore& store) {
    save_snapshot(store);
    store.changes->bump();
    store.sync_wake->notify();
}

// The writer thread's job: copy the content under its lock, then write it when no newer save
// was requested meanwhile (the newer request runs this job again and writes its own copy).
void write_newest(RecordStore& store) {
    std::uint64_t g = store.generation.load();
    std::vector<RecordStore::RecordPtr> records;
    // The dirty keys in key order: a record's own key (taken from its text when the file is put
    // together), or a copy in `loose` for the rare dirty key without a record.
    std::vector<DirtyKey> keys;
    std::deque<std::string> loose;
    std::uint64_t revision = 0;
    {
        std::lock_guard guard(store.content_lock);
        revision = store.content.revision;
        // The file holds this content already (a merge that changed nothing): no copy, no write.
        if (store.written_revision == revision) return;
        const auto& dirty = store.content.dirty;
        records.reserve(store.content.records.size());
        keys.reserve(dirty.size());
        auto d = dirty.begin();
        for (auto& [key, r] : store.content.records) {
            const std::size_t index = records.size();
            records.push_back(r);
            if (d == dirty.end()) continue;
            for (; d != dirty.end() && *d < key; ++d)
                keys.push_back({index, &loose.emplace_back(*d)});
            if (d != dirty.end() && *d == key) {
                keys.push_back({index, nullptr});
                ++d;
            }
        }
        for (; d != dirty.end(); ++d)
            keys.push_back({records.size(), &loose.emplace_back(*d)});
    }
    std::lock_guard guard(store.file_lock);
    if (store.generation.load() != g) return;
    // Both lists are in key order: one walk finds each unchanged record's text of the last save.
    std::vector<RecordStore::WrittenText> texts;
    texts.reserve(records.size());
    auto& last = store.written_texts;
    std::size_t at = 0;
    for (auto& r : records) {
        // Mostly the same record as the last save's next one: no key to compare.
        if (at == last.size() || last[at].record != r)
            while (at < last.size() && last[at].record->key < r->key)
                ++at;
        if (at < last.size() && last[at].record == r) {
            texts.push_back(std::move(last[at]));
            ++at;
            continue;
        }
        RecordStore::WrittenText written{std::move(r), {}, 0};
        written.key_size = append_record_text(*written.record, written.text);
        texts.push_back(std::move(written));
    }
    last = std::move(texts);
    std::string text = join_store_text(last, keys);
    if (store.set_aside_pending) {
        save::set_aside(store.path);
        store.set_aside_pending = false;
    }
    if (save::write_file(store.path, text, save::records_variant))
        store.written_revision = revision;
    else
        store.written_revision.reset();
}

} // namespace

RecordStore::RecordStore(std::filesystem::path p, Content c, bool unreadable, Clock clk)
    : path(std::move(p)), set_aside_pending(unreadable), changes(std::make_shared<async::Watch>()),
      sync_wake(std::make_shared<async::Notify>()), clock(clk ? std::move(clk) : Clock(wall_ms)),
      content(std::move(c)) {
    writer = std::make_unique<save::Writer>([this] { write_newest(*this); });
}

RecordStore::~RecordStore() {
    writer.reset();
}

std::shared_ptr<RecordStore> open(std::filesystem::path path, Clock clock) {
    auto source = save::read_store(path, save::records_variant.temp);
    RecordStore::Content content;
    bool unreadable = false;
    if (source.bytes) {
        if (auto file = read_store_file(*source.bytes))
            content = build_content(std::move(*file));
        else
            unreadable = !source.from_temp;
    } else if (!source.from_temp) {
        std::error_code ec;
        unreadable = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    }
    return std::make_shared<RecordStore>(std::move(path), std::move(content), unreadable,
                                         std::move(clock));
}

std::optional<Json> get(RecordStore& store, const std::string& key) {
    RecordStore::RecordPtr r;
    {
        std::lock_guard guard(store.content_lock);
        auto it = store.content.records.find(key);
        if (it == store.content.records.end()) return std::nullopt;
        r = it->second;
    }
    if (r->deleted || !r->value) return std::nullopt;
    return *r->value; // copied outside the lock: stored records never change
}

void put(RecordStore& store, std::string key, std::optional<Json> value) {
    std::vector<Change> changes;
    changes.emplace_back(std::move(key), std::move(value));
    sync::put_records(store, std::move(changes));
}

void put_str(RecordStore& store, std::string_view key, std::optional<Json> value) {
    put(store, std::string(key), std::move(value));
}

void update(RecordStore& store, const std::string& key,
            const std::function<std::optional<Json>(std::optional<Json>)>& change) {
    {
        std::lock_guard guard(store.content_lock);
        std::optional<Json> old;
        auto it = store.content.records.find(key);
        if (it != store.content.records.end() && !it->second->deleted) old = it->second->value;
        apply(store.content, key, change(std::move(old)), store.clock());
    }
    after_change(store);
}

void update_batch(RecordStore& store, const std::string& key,
                  const std::function<std::vector<Change>(std::optional<Json>)>& changes) {
    {
        std::lock_guard guard(store.content_lock);
        std::optional<Json> old;
        auto it = store.content.records.find(key);
        if (it != store.content.records.end() && !it->second->deleted) old = it->second->value;
        auto batch = changes(std::move(old));
        if (batch.empty()) return;
        const std::int64_t now = store.clock();
        for (auto& [k, value] : batch)
            apply(store.content, std::move(k), std::move(value), now);
    }
    after_change(store);
}

std::vector<SyncRecord> list_by_prefix(RecordStore& store, std::string_view first,
                                       std::string_view second) {
    std::vector<RecordStore::RecordPtr> found;
    {
        std::lock_guard guard(store.content_lock);
        for_prefix(store.content, first, [&](std::string_view, const RecordStore::RecordPtr& r) {
            if (!r->deleted) found.push_back(r);
        });
        if (!second.starts_with(first))
            for_prefix(store.content, second,
                       [&](std::string_view key, const RecordStore::RecordPtr& r) {
                           if (!r->deleted && !key.starts_with(first)) found.push_back(r);
                       });
    }
    return copies(found); // values copied outside the lock: stored records never change
}

std::vector<SyncRecord> list_children(RecordStore& store, std::string_view parent,
                                      std::string_view leaf) {
    std::vector<RecordStore::RecordPtr> found;
    {
        std::lock_guard guard(store.content_lock);
        const auto& records = store.content.records;
        std::string probe;
        auto it = records.lower_bound(parent);
        while (it != records.end() && std::string_view(it->first).starts_with(parent)) {
            const std::string_view rest = std::string_view(it->first).substr(parent.size());
            const auto slash = rest.find('/');
            if (slash == std::string_view::npos) {
                ++it;
                continue;
            }
            const std::string_view id = rest.substr(0, slash);
            probe.assign(parent).append(id).append("/").append(leaf);
            if (auto f = records.find(probe); f != records.end() && !f->second->deleted)
                found.push_back(f->second);
            // Every key of this id sorts below parent + id + "0", '0' being the byte after '/'.
            probe.assign(parent).append(id).append("0");
            it = records.lower_bound(probe);
        }
    }
    return copies(found);
}

ChangedRecords changed_since(RecordStore& store, std::optional<std::uint64_t> seen,
                             const std::vector<std::string>& prefixes) {
    ChangedRecords out;
    std::lock_guard guard(store.content_lock);
    const auto& c = store.content;
    out.applied = c.applied;
    if (!seen || *seen > c.applied || c.applied - *seen > c.recent.size()) {
        out.whole = true;
        for (std::size_t i = 0; i < prefixes.size(); ++i)
            for_prefix(c, prefixes[i], [&](std::string_view key, const RecordStore::RecordPtr& r) {
                // A key under two of the prefixes comes once, from the first.
                for (std::size_t j = 0; j < i; ++j)
                    if (key.starts_with(prefixes[j])) return;
                out.records.push_back(r);
            });
        return out;
    }
    std::unordered_set<std::string_view> taken;
    for (auto i = c.recent.size() - (c.applied - *seen); i < c.recent.size(); ++i) {
        const std::string& key = c.recent[i];
        if (!under_any(key, prefixes) || !taken.insert(key).second) continue;
        out.records.push_back(c.records.find(key)->second);
    }
    return out;
}

void save_snapshot(RecordStore& store) {
    store.generation.fetch_add(1);
    store.writer->request();
}

Json sync_record_to_value(const SyncRecord& r) {
    Json o = Json::object();
    o["key"] = r.key;
    if (r.value) o["value"] = *r.value;
    o["modified"] = r.modified;
    o["deleted"] = r.deleted;
    return o;
}

void flush_all() {
    save::flush_all();
}

} // namespace vt::store

namespace vt::sync {

void put_records(store::RecordStore& store, std::vector<store::Change> changes) {
    if (changes.empty()) return;
    {
        std::lock_guard guard(store.content_lock);
        std::int64_t now = store.clock();
        for (auto& [key, value] : changes)
            store::apply(store.content, std::move(key), std::move(value), now);
    }
    store::after_change(store);
}

namespace {

using store::RecordStore;
using store::SyncRecord;

// How many records one hold of content_lock decides: short enough that a command waiting for the
// lock never notices a merge of tens of thousands.
constexpr std::size_t kMergeBatch = 256;

bool same_record(const SyncRecord& a, const SyncRecord& b) {
    return a.modified == b.modified && a.deleted == b.deleted && a.value == b.value;
}

// Decides one pulled record and takes it when it wins; true when the store changed. Under
// content_lock.
bool take_pulled(RecordStore::Content& c, const RecordStore::RecordPtr& pulled, bool forced) {
    auto it = c.records.find(pulled->key);
    auto dirty = c.dirty.find(pulled->key);
    if (!forced && it != c.records.end() && dirty != c.dirty.end() &&
        it->second->modified > pulled->modified)
        return false; // the newer local change stays, and goes out with the next push
    if (dirty != c.dirty.end()) {
        c.dirty.erase(dirty);
        ++c.revision;
    }
    if (it != c.records.end() && same_record(*it->second, *pulled)) return false;
    store::note_change(c, pulled->key);
    if (it != c.records.end())
        it->second = pulled;
    else
        c.records.emplace(pulled->key, pulled);
    return true;
}

} // namespace

std::vector<store::SyncRecord> dirty_records(store::RecordStore& store) {
    std::vector<RecordStore::RecordPtr> found;
    {
        std::lock_guard guard(store.content_lock);
        found.reserve(store.content.dirty.size());
        for (const auto& key : store.content.dirty)
            if (auto it = store.content.records.find(key); it != store.content.records.end())
                found.push_back(it->second);
    }
    return store::copies(found); // values copied outside the lock: stored records never change
}

std::size_t merge_pulled_records(store::RecordStore& store, std::vector<store::SyncRecord> pulled,
                                 const std::vector<store::SyncRecord>& pushed,
                                 const ForcePull& force) {
    // The records as the store keeps them, and which ones are forced, made outside the lock.
    std::vector<RecordStore::RecordPtr> incoming;
    std::vector<char> forced;
    incoming.reserve(pulled.size());
    forced.reserve(pulled.size());
    for (auto& record : pulled) {
        forced.push_back(force && force(record.key));
        incoming.push_back(std::make_shared<const SyncRecord>(std::move(record)));
    }
    for (std::size_t start = 0; start < pushed.size(); start += kMergeBatch) {
        std::lock_guard guard(store.content_lock);
        auto& c = store.content;
        for (std::size_t i = start; i < std::min(pushed.size(), start + kMergeBatch); ++i) {
            auto it = c.records.find(pushed[i].key);
            if (it != c.records.end() && it->second->modified == pushed[i].modified &&
                c.dirty.erase(pushed[i].key) > 0)
                ++c.revision;
        }
    }
    std::size_t changed = 0;
    for (std::size_t start = 0; start < incoming.size(); start += kMergeBatch) {
        std::lock_guard guard(store.content_lock);
        for (std::size_t i = start; i < std::min(incoming.size(), start + kMergeBatch); ++i)
            if (take_pulled(store.content, incoming[i], forced[i] != 0)) ++changed;
    }
    store::save_snapshot(store);
    if (changed > 0) store.changes->bump();
    return changed;
}

} // namespace vt::sync
