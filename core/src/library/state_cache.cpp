#include "library/state_cache.h"

#include "library/finished_series.h"
#include "library/library.h"
#include "media/preview_text.h"

#include <algorithm>
#include <unordered_set>

namespace vt::library {

LibraryPart::LibraryPart() : message_("library", {"[", "]}"}), arrays_(1) {}

void LibraryPart::clear() {
    order_.clear();
    titles_.clear();
    ids_.clear();
    shared_ = 0;
    dirty_ = true;
}

bool LibraryPart::Before::operator()(const Placed& a, const Placed& b) const {
    return library_before(a.modified, *a.key, b.modified, *b.key);
}

// The order and the id counts are kept as records come, so a pass after a few changes sorts
// nothing and a library of 50,000 titles is walked once.
void LibraryPart::take(const store::SyncRecord& record) {
    dirty_ = true;
    if (auto old = titles_.find(record.key); old != titles_.end()) {
        if (old->second.id) {
            order_.erase(Placed{old->second.modified, &old->first});
            if (*old->second.sharing == 2) --shared_;
            if (--*old->second.sharing == 0) ids_.erase(*old->second.id);
        }
        titles_.erase(old);
    }
    if (record.deleted) return;
    Title title;
    title.modified = record.modified;
    title.serial = ++serials_;
    if (auto item = stored_library_entry(record.value)) {
        // Written from the record's own members into the kept buffer: no preview made, and the
        // entry's text allocated once.
        std::string id(media::stored_text(*item->id, scratch_));
        title.sharing = &ids_[id];
        if (++*title.sharing == 2) ++shared_;
        title.id = std::move(id);
        scratch_.clear();
        media::append_stored_preview_text(scratch_, *item);
        title.text = scratch_;
    }
    const auto placed = titles_.emplace(record.key, std::move(title)).first;
    const Title& kept = placed->second;
    if (kept.id)
        order_.insert({kept.modified, &placed->first, kept.serial, kept.text.size(),
                       kept.text.data(), &*kept.id, kept.sharing});
}

void LibraryPart::rebuild(const std::vector<std::string>& hidden) {
    const std::unordered_set<std::string_view> hidden_set(hidden.begin(), hidden.end());
    std::unordered_set<std::string_view> seen; // ids of more than one entry, once written
    auto& pieces = arrays_[0];
    pieces.clear();
    pieces.reserve(order_.size());
    for (const Placed& title : order_) {
        if (!hidden_set.empty() && hidden_set.count(*title.id)) continue;
        if (shared_ > 0 && *title.sharing > 1 && !seen.insert(*title.id).second) continue;
        pieces.push_back({title.serial, title.size, title.text});
    }
    message_.update(arrays_);
    dirty_ = false;
}

// Only what the order and the marks read is kept beside the text: no card, which would make each
// entry several times its text's size. Every view is into the part's arena.
struct ProgressPart::Entry {
    std::string_view key; // the record's, which the entries are found by
    std::string_view metaId, videoId, type;
    std::int64_t positionMs = 0, durationMs = 0, updated = 0;
    bool card = false;
    bool newest = false;   // the first entry of its title in the list's order
    std::string_view text; // the entry as the state writes it

    ProgressFacts facts() const {
        return {metaId, videoId, type, positionMs, durationMs, updated, card};
    }
    std::size_t bytes() const {
        return key.size() + metaId.size() + videoId.size() + type.size() + text.size();
    }
};

bool ProgressPart::before(const Entry* a, const Entry* b) {
    const ProgressFacts fa = a->facts(), fb = b->facts();
    if (progress_before(fa, fb)) return true;
    if (progress_before(fb, fa)) return false;
    return a->key < b->key;
}

ProgressPart::ProgressPart()
    : message_("progress", {R"({"all":[)", R"(],"continue":[)", "]}}"}), arrays_(2) {}
ProgressPart::~ProgressPart() = default;

void ProgressPart::clear() {
    entries_.clear();
    order_.clear();
    titles_.clear();
    touched_.clear();
    blocks_.clear();
    free_.clear();
    texts_.clear();
    live_bytes_ = 0;
    all_titles_ = true;
    dirty_ = true;
}

std::vector<ProgressPart::Slot>::iterator ProgressPart::slot_of(const Entry* entry) {
    auto at = std::lower_bound(order_.begin(), order_.end(), entry,
                               [](const Slot& s, const Entry* e) { return before(s.entry, e); });
    return at != order_.end() && at->entry == entry ? at : order_.end();
}

// Room for `count` more entries, in one block.
void ProgressPart::reserve_entries(std::size_t count) {
    if (free_.size() >= count) return;
    const std::size_t more = count - free_.size();
    blocks_.push_back(std::make_unique<Entry[]>(more));
    Entry* block = blocks_.back().get();
    free_.reserve(free_.size() + more);
    for (std::size_t i = more; i-- > 0;)
        free_.push_back(block + i); // taken from the back: in address order
}

void ProgressPart::release(Entry* entry) {
    live_bytes_ -= entry->bytes();
    *entry = Entry{};
    free_.push_back(entry);
}

ProgressPart::Entry* ProgressPart::make_entry(const store::SyncRecord& record) {
    if (record.deleted || !record.value) return nullptr;
    const Json* card = nullptr;
    auto progress = read_progress_fields(*record.value, card);
    if (!progress) return nullptr;
    // Written from the stored card, with no preview made of it, into a buffer kept from entry to
    // entry, then kept in the arena at its size.
    scratch_.clear();
    // The marks only ask whether there is a card.
    const bool has_card = media::append_watch_progress_text(scratch_, *progress, card);
    if (free_.empty()) reserve_entries(256);
    Entry* entry = free_.back();
    free_.pop_back();
    entry->key = texts_.keep(record.key);
    entry->metaId = texts_.keep(progress->metaId);
    entry->videoId = texts_.keep(progress->videoId);
    entry->type = texts_.keep(progress->type);
    entry->positionMs = progress->positionMs;
    entry->durationMs = progress->durationMs;
    entry->updated = progress->updated;
    entry->card = has_card;
    entry->text = texts_.keep(scratch_);
    live_bytes_ += entry->bytes();
    return entry;
}

// The old entry's slot, when there was one, moves to the new entry's place in one shift of the
// slots between (none for a save of the newest entry).
void ProgressPart::replace(const store::SyncRecord& record) {
    auto found = entries_.find(record.key);
    Entry* old = found == entries_.end() ? nullptr : found->second;
    Entry* fresh = make_entry(record);
    const auto from = old ? slot_of(old) : order_.end();
    if (fresh) {
        const Slot slot{fresh, ++serials_, fresh->text.size(), fresh->text.data()};
        const auto to =
            std::upper_bound(order_.begin(), order_.end(), fresh,
                             [](const Entry* e, const Slot& s) { return before(e, s.entry); });
        if (from == order_.end()) {
            order_.insert(to, slot);
        } else if (to <= from) {
            std::move_backward(to, from, from + 1);
            *to = slot;
        } else {
            std::move(from + 1, to, from);
            *(to - 1) = slot;
        }
    } else if (from != order_.end()) {
        order_.erase(from);
    }
    if (old) {
        auto& siblings = titles_[old->metaId];
        siblings.erase(std::remove(siblings.begin(), siblings.end(), old), siblings.end());
        const std::string_view title = old->metaId; // stays in the arena
        entries_.erase(found);
        release(old);
        place_newest(title);
    }
    if (fresh) {
        titles_[fresh->metaId].push_back(fresh);
        entries_.emplace(fresh->key, fresh);
        place_newest(fresh->metaId);
    }
}

// Marks the first entry of the title in the list's order; forgets a title left without entries.
void ProgressPart::place_newest(std::string_view title) {
    touched_.emplace(title);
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

// The entries by key and by title, and each title's newest, from the list.
void ProgressPart::index() {
    entries_.clear();
    titles_.clear();
    entries_.reserve(order_.size());
    for (const Slot& slot : order_) {
        Entry* e = slot.entry;
        auto& siblings = titles_[e->metaId];
        e->newest = siblings.empty();       // the first in the list's order
        if (e->newest) siblings.reserve(4); // a series' few episodes, in one allocation
        siblings.push_back(e);
        entries_.emplace(e->key, e);
    }
}

// The live entries' texts copied into a fresh arena, the old one dropped with the texts of the
// entries replaced since.
void ProgressPart::compact() {
    TextArena fresh;
    for (const Slot& slot : order_) {
        Entry& e = *slot.entry;
        e.key = fresh.keep(e.key);
        e.metaId = fresh.keep(e.metaId);
        e.videoId = fresh.keep(e.videoId);
        e.type = fresh.keep(e.type);
        e.text = fresh.keep(e.text);
    }
    texts_ = std::move(fresh);
    for (Slot& slot : order_)
        slot.text = slot.entry->text.data();
    index(); // the maps' keys were views into the old arena
}

void ProgressPart::take(const std::vector<store::RecordStore::RecordPtr>& records, bool whole) {
    dirty_ = true;
    if (!whole) {
        for (const auto& record : records)
            replace(*record);
        if (texts_.kept() > 2 * live_bytes_ + (std::size_t(1) << 20)) compact();
        return;
    }
    clear();
    reserve_entries(records.size());
    order_.reserve(records.size());
    for (const auto& record : records)
        if (Entry* entry = make_entry(*record))
            order_.push_back({entry, ++serials_, entry->text.size(), entry->text.data()});
    std::sort(order_.begin(), order_.end(),
              [](const Slot& a, const Slot& b) { return before(a.entry, b.entry); });
    index();
}

void ProgressPart::mark(Slot& slot, const HiddenMap& hidden) const {
    const Entry& e = *slot.entry;
    slot.row = e.newest && continues(e.facts(), hidden);
    slot.finished = e.newest && finished_series_entry(e.facts(), hidden);
}

void ProgressPart::rebuild(const HiddenMap& hidden) {
    if (all_titles_) {
        for (Slot& slot : order_)
            mark(slot, hidden);
    } else {
        for (const std::string& title : touched_) {
            auto it = titles_.find(title);
            if (it == titles_.end()) continue;
            for (const Entry* e : it->second)
                if (auto at = slot_of(e); at != order_.end()) mark(*at, hidden);
        }
    }
    touched_.clear();
    all_titles_ = false;

    auto& all = arrays_[0];
    auto& row = arrays_[1];
    all.clear();
    row.clear();
    all.reserve(order_.size());
    std::size_t finished = 0;
    finished_key_.clear();
    for (const Slot& slot : order_) {
        const Piece piece{slot.serial, slot.size, slot.text};
        all.push_back(piece);
        if (slot.row) row.push_back(piece);
        if (slot.finished && finished < max_finished_series) {
            add_to_signature(finished_key_, slot.entry->facts());
            ++finished;
        }
    }
    message_.update(arrays_);
    dirty_ = false;
}

} // namespace vt::library
