#include "library/state_cache.h"

#include "library/finished_series.h"
#include "library/library.h"

#include <algorithm>
#include <unordered_set>

namespace vt::library {

namespace {

// A JSON array of element texts, appended to out.
template <class Texts> void append_array(std::string& out, const Texts& texts) {
    out += '[';
    bool first = true;
    for (const std::string* text : texts) {
        if (!first) out += ',';
        first = false;
        out += *text;
    }
    out += ']';
}

} // namespace

void LibraryPart::clear() {
    titles_.clear();
    dirty_ = true;
}

void LibraryPart::take(const store::SyncRecord& record) {
    dirty_ = true;
    titles_.erase(record.key);
    if (record.deleted) return;
    Title title;
    title.modified = record.modified;
    if (auto item = library_entry(record.value)) {
        title.id = item->id;
        title.text = json::dump(media::write_meta_preview(*item));
    }
    titles_.emplace(record.key, std::move(title));
}

void LibraryPart::rebuild(const std::vector<std::string>& hidden) {
    using Item = std::pair<const std::string, Title>;
    std::vector<const Item*> order;
    order.reserve(titles_.size());
    for (const auto& item : titles_)
        if (item.second.id) order.push_back(&item);
    std::sort(order.begin(), order.end(), [](const Item* a, const Item* b) {
        return library_before(a->second.modified, a->first, b->second.modified, b->first);
    });
    const std::unordered_set<std::string_view> hidden_set(hidden.begin(), hidden.end());
    std::unordered_set<std::string_view> seen;
    std::vector<const std::string*> texts;
    std::size_t bytes = 2;
    for (const Item* item : order) {
        const std::string& id = *item->second.id;
        if (hidden_set.count(id) || !seen.insert(id).second) continue;
        texts.push_back(&item->second.text);
        bytes += item->second.text.size() + 1;
    }
    text_.clear();
    text_.reserve(bytes);
    append_array(text_, texts);
    dirty_ = false;
}

struct ProgressPart::Entry {
    std::string key;
    media::WatchProgress progress;
    std::string text;    // the entry as the state writes it
    bool newest = false; // the first entry of its title in the list's order
};

bool ProgressPart::before(const Entry* a, const Entry* b) {
    if (progress_before(a->progress, b->progress)) return true;
    if (progress_before(b->progress, a->progress)) return false;
    return a->key < b->key;
}

ProgressPart::ProgressPart() = default;
ProgressPart::~ProgressPart() = default;

void ProgressPart::clear() {
    entries_.clear();
    order_.clear();
    titles_.clear();
    text_bytes_ = 0;
    dirty_ = true;
}

void ProgressPart::drop(const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    Entry* entry = it->second.get();
    auto at = std::lower_bound(order_.begin(), order_.end(), entry, before);
    if (at != order_.end() && *at == entry) order_.erase(at);
    auto& siblings = titles_[entry->progress.metaId];
    siblings.erase(std::remove(siblings.begin(), siblings.end(), entry), siblings.end());
    text_bytes_ -= entry->text.size();
    const std::string title = entry->progress.metaId;
    entries_.erase(it);
    place_newest(title);
}

ProgressPart::Entry* ProgressPart::add(const store::SyncRecord& record) {
    if (record.deleted || !record.value) return nullptr;
    auto progress = read_progress(*record.value);
    if (!progress) return nullptr;
    auto entry = std::make_unique<Entry>();
    entry->key = record.key;
    entry->text = json::dump(media::write_watch_progress(*progress));
    entry->progress = std::move(*progress);
    text_bytes_ += entry->text.size();
    Entry* raw = entry.get();
    titles_[raw->progress.metaId].push_back(raw);
    entries_.emplace(record.key, std::move(entry));
    return raw;
}

// Marks the first entry of the title in the list's order; forgets a title left without entries.
void ProgressPart::place_newest(const std::string& title) {
    auto it = titles_.find(title);
    if (it == titles_.end()) return;
    auto& siblings = it->second;
    if (siblings.empty()) {
        titles_.erase(it);
        return;
    }
    for (Entry* e : siblings)
        e->newest = false;
    (*std::min_element(siblings.begin(), siblings.end(), before))->newest = true;
}

void ProgressPart::take(const std::vector<store::RecordStore::RecordPtr>& records, bool whole) {
    dirty_ = true;
    if (whole) {
        clear();
        for (const auto& record : records)
            if (Entry* e = add(*record)) order_.push_back(e);
        std::sort(order_.begin(), order_.end(), before);
        for (const auto& [title, siblings] : titles_)
            (*std::min_element(siblings.begin(), siblings.end(), before))->newest = true;
        return;
    }
    for (const auto& record : records) {
        drop(record->key);
        Entry* e = add(*record);
        if (!e) continue;
        order_.insert(std::upper_bound(order_.begin(), order_.end(), e, before), e);
        place_newest(e->progress.metaId);
    }
}

void ProgressPart::rebuild(const HiddenMap& hidden) {
    std::vector<const std::string*> all, row;
    all.reserve(order_.size());
    std::size_t row_bytes = 0;
    std::size_t finished = 0;
    finished_key_.clear();
    for (const Entry* e : order_) {
        all.push_back(&e->text);
        if (!e->newest) continue;
        if (continues(e->progress, hidden)) {
            row.push_back(&e->text);
            row_bytes += e->text.size() + 1;
        }
        if (finished < max_finished_series && finished_series_entry(e->progress, hidden)) {
            add_to_signature(finished_key_, e->progress);
            ++finished;
        }
    }
    text_.clear();
    text_.reserve(32 + text_bytes_ + all.size() + row_bytes);
    text_ += R"({"all":)";
    append_array(text_, all);
    text_ += R"(,"continue":)";
    append_array(text_, row);
    text_ += '}';
    dirty_ = false;
}

} // namespace vt::library
