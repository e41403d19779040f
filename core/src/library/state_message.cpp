#include "library/state_message.h"

#include <atomic>
#include <cstring>

namespace vt::library {

namespace {

// Room for a text of n bytes to grow a little without moving to a new allocation.
std::size_t room(std::size_t n) {
    return n + n / 32 + 4096;
}

bool same_serials(const Piece* now, const auto* old, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (now[i].serial != old[i].serial) return false;
    return true;
}

enum class Move { none, ahead, behind };

// Whether the changed run is one block of kept pieces with one piece gone from one end and one
// come in at the other: `ahead` when the new piece stands before the block (a record that moved
// to the front), `behind` when after it.
Move move_of(const auto* old, const Piece* now, std::size_t old_count, std::size_t new_count) {
    if (old_count < 2 || old_count != new_count) return Move::none;
    if (same_serials(now + 1, old, old_count - 1)) return Move::ahead;
    if (same_serials(now, old + 1, old_count - 1)) return Move::behind;
    return Move::none;
}

// The pieces joined by commas; with a comma before each, or after each, when `lead` or `trail`.
std::string render(const Piece* first, const Piece* last, bool lead, bool trail) {
    std::size_t bytes = 0;
    for (const Piece* p = first; p != last; ++p)
        bytes += p->size + 1;
    std::string out;
    out.reserve(bytes);
    for (const Piece* p = first; p != last; ++p) {
        if (lead || (!trail && p != first)) out += ',';
        out += p->view();
        if (trail) out += ',';
    }
    return out;
}

} // namespace

StateMessage::StateMessage(std::string_view name, std::vector<std::string> literals)
    : head_(bridge::event_head(name)), literals_(std::move(literals)), shown_(literals_.size() - 1),
      bytes_(literals_.size() - 1, 0) {}

StateMessage::~StateMessage() = default;

void StateMessage::update(const std::vector<std::vector<Piece>>& arrays) {
    if (!current_) return write_whole(arrays);
    std::vector<Diff> diffs(arrays.size());
    std::size_t fresh = 0;
    for (std::size_t k = 0; k < arrays.size(); ++k) {
        const auto& old = shown_[k];
        const auto& now = arrays[k];
        Diff& d = diffs[k];
        while (d.first < old.size() && d.first < now.size() &&
               old[d.first].serial == now[d.first].serial)
            ++d.first;
        d.old_end = old.size();
        d.new_end = now.size();
        while (d.old_end > d.first && d.new_end > d.first &&
               old[d.old_end - 1].serial == now[d.new_end - 1].serial)
            --d.old_end, --d.new_end;
        const Move move = move_of(old.data() + d.first, now.data() + d.first, d.old_end - d.first,
                                  d.new_end - d.first);
        if (move == Move::ahead) fresh += now[d.first].size + 1;
        if (move == Move::behind) fresh += now[d.new_end - 1].size + 1;
        if (move != Move::none) continue;
        for (std::size_t i = d.first; i < d.new_end; ++i)
            fresh += now[i].size + 1;
    }
    // Most of the text is new (another profile, the first pass after a restart): write it once.
    if (fresh > current_->size() / 2) return write_whole(arrays);

    for (std::size_t k = 0; k < arrays.size(); ++k) {
        const Diff& d = diffs[k];
        if (d.first == d.old_end && d.first == d.new_end) continue;
        const Edit edit = edit_of(k, d, arrays[k]);
        apply(edit);
        bytes_[k] = bytes_[k] + edit.before.size() + (edit.to - edit.from) + edit.after.size() -
                    (edit.end - edit.at);
        auto& shown = shown_[k];
        if (d.old_end != d.new_end) {
            const auto first = shown.begin() + std::ptrdiff_t(d.first);
            shown.erase(first, shown.begin() + std::ptrdiff_t(d.old_end));
            shown.insert(shown.begin() + std::ptrdiff_t(d.first), d.new_end - d.first, Placed{});
        }
        for (std::size_t i = d.first; i < d.new_end; ++i)
            shown[i] = {arrays[k][i].serial, arrays[k][i].size};
    }
    if (writing_) {
        spare_ = std::move(current_);
        current_ = std::move(writing_);
    }
}

void StateMessage::write_whole(const std::vector<std::vector<Piece>>& arrays) {
    std::size_t total = head_.size();
    for (const auto& literal : literals_)
        total += literal.size();
    for (std::size_t k = 0; k < arrays.size(); ++k) {
        bytes_[k] = arrays[k].empty() ? 0 : arrays[k].size() - 1;
        for (const Piece& p : arrays[k])
            bytes_[k] += p.size;
        total += bytes_[k];
    }
    auto text = spare_free() ? std::move(spare_) : std::make_shared<std::string>();
    text->clear();
    text->reserve(room(total));
    *text += head_;
    for (std::size_t k = 0; k < arrays.size(); ++k) {
        *text += literals_[k];
        auto& shown = shown_[k];
        shown.clear();
        shown.reserve(arrays[k].size());
        for (const Piece& p : arrays[k]) {
            if (!shown.empty()) *text += ',';
            *text += p.view();
            shown.push_back({p.serial, p.size});
        }
    }
    *text += literals_.back();
    log_.clear();
    log_complete_ = false; // the spare is not an edit away from this text
    spare_ = std::move(current_);
    current_ = std::move(text);
}

std::size_t StateMessage::array_start(std::size_t array) const {
    std::size_t at = head_.size();
    for (std::size_t k = 0; k < array; ++k)
        at += literals_[k].size() + bytes_[k];
    return at + literals_[array].size();
}

// Pieces inside the array keep a comma after each, pieces at its end a comma before each; only
// when both ends changed is the whole array joined again. When one piece left the changed run
// and another joined it at the other end (a record that moved to the front), the run between
// them keeps its bytes and moves as one block.
StateMessage::Edit StateMessage::edit_of(std::size_t array, const Diff& d,
                                         const std::vector<Piece>& now) const {
    const auto& old = shown_[array];
    const std::size_t start = array_start(array);
    const std::size_t end = start + bytes_[array];
    std::size_t first_at = start;
    for (std::size_t i = 0; i < d.first; ++i)
        first_at += old[i].size + 1;
    // Where old piece i starts (i >= d.first), counting each piece with one comma.
    auto at = [&](std::size_t i) {
        std::size_t pos = first_at;
        for (std::size_t j = d.first; j < i; ++j)
            pos += old[j].size + 1;
        return pos;
    };
    const bool trail = d.old_end < old.size();
    const bool lead = !trail && d.first > 0;

    Edit e;
    e.at = trail ? first_at : lead ? first_at - 1 : start;
    e.end = trail ? at(d.old_end) : end;
    const Piece* n = now.data() + d.first;
    switch (move_of(old.data() + d.first, n, d.old_end - d.first, d.new_end - d.first)) {
    case Move::ahead:
        e.before = lead ? "," : "";
        e.before += n[0].view();
        if (!lead) e.before += ',';
        e.from = e.at;
        e.to = at(d.old_end - 1) - (trail ? 0 : 1);
        return e;
    case Move::behind:
        e.from = at(d.first + 1) - (lead ? 1 : 0);
        e.to = e.end;
        e.after = trail ? "" : ",";
        e.after += n[d.new_end - d.first - 1].view();
        if (trail) e.after += ',';
        return e;
    case Move::none:
        break;
    }
    e.before = render(now.data() + d.first, now.data() + d.new_end, lead, trail);
    return e;
}

void StateMessage::apply(const Edit& e) {
    const std::string& text = writing_ ? *writing_ : *current_;
    const bool same_length = e.end - e.at == e.before.size() + e.after.size();
    if (e.from == e.to && same_length && text.compare(e.at, e.before.size(), e.before) == 0 &&
        text.compare(e.at + e.before.size(), e.after.size(), e.after) == 0)
        return; // a record saved again with the same text
    std::string& out = writing_ ? *writing_ : start();
    splice(out, e);
    if (!log_complete_) return;
    log_cost_ += e.before.size() + (e.to - e.from) + e.after.size();
    if (e.end - e.at != e.before.size() + (e.to - e.from) + e.after.size())
        log_cost_ += out.size() - e.end;
    // Replaying more than the text itself costs more than copying it.
    if (log_cost_ > out.size()) {
        log_complete_ = false;
        log_.clear();
    } else {
        log_.push_back(e);
    }
}

// A buffer equal to the published text that nobody else holds: the spare brought up to date
// when the bridge has let go of it, a copy otherwise.
std::string& StateMessage::start() {
    if (spare_free()) {
        writing_ = std::move(spare_);
        if (log_complete_) {
            for (const Edit& e : log_)
                splice(*writing_, e);
        } else {
            writing_->reserve(room(current_->size()));
            writing_->assign(*current_);
        }
    } else {
        spare_.reset();
        writing_ = std::make_shared<std::string>();
        writing_->reserve(room(current_->size()));
        writing_->assign(*current_);
    }
    log_.clear();
    log_complete_ = true;
    log_cost_ = 0;
    return *writing_;
}

bool StateMessage::spare_free() const {
    if (!spare_ || spare_.use_count() != 1) return false;
    // The bridge let go on another thread after reading the text: see its reads before writing.
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

void StateMessage::splice(std::string& text, const Edit& e) {
    const std::size_t moved = e.to - e.from;
    const std::size_t fresh = e.before.size() + moved + e.after.size();
    const std::size_t region = e.end - e.at;
    const std::size_t tail = text.size() - e.end;
    if (fresh > region) {
        const std::size_t grow = fresh - region;
        text.resize(text.size() + grow);
        char* p = text.data();
        std::memmove(p + e.end + grow, p + e.end, tail);
        std::memmove(p + e.at + e.before.size(), p + e.from, moved);
    } else {
        char* p = text.data();
        std::memmove(p + e.at + e.before.size(), p + e.from, moved);
        std::memmove(p + e.at + fresh, p + e.end, tail);
        text.resize(text.size() - (region - fresh));
    }
    char* p = text.data();
    std::memcpy(p + e.at, e.before.data(), e.before.size());
    std::memcpy(p + e.at + e.before.size() + moved, e.after.data(), e.after.size());
}

} // namespace vt::library
