#include "dispatch/bridge.h"

#include "runtime/cells.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vt::bridge {
namespace {

constinit cells::Cell<std::int64_t> port_cell;
constinit std::atomic<vt_poster> poster_cell{nullptr};

// The message of each state event as the interface last received it. Made on first use and never
// destroyed (detached threads may emit while the process exits).
struct LastEvents {
    std::mutex m;
    std::unordered_map<std::string, SharedText> messages; // guarded by m
};

LastEvents& last_events() {
    static LastEvents* events = new LastEvents();
    return *events;
}

// True when the interface's posting function accepted the text.
bool post(std::int64_t port, const std::string& text) {
    auto poster = poster_cell.load(std::memory_order_acquire);
    if (!poster) return false;
    vt_message message{VT_MESSAGE_STRING, text.c_str()};
    return poster(port, &message);
}

bool post(const std::string& text) {
    auto port = port_cell.get();
    return port && post(*port, text);
}

std::string event_text(std::string_view name, std::string_view value_text) {
    std::string text = event_head(name);
    text.reserve(text.size() + value_text.size() + 1);
    text += value_text;
    text += '}';
    return text;
}

} // namespace

std::string event_head(std::string_view name) {
    // Written as the dump writes it, without building a value: the head is made for every event,
    // and a remote's button press is one.
    std::string head = R"({"t":"e","n":)";
    json::append_string(head, name);
    head += R"(,"v":)";
    return head;
}

void set_poster(vt_poster poster) {
    poster_cell.store(poster, std::memory_order_release);
}

void set_port(std::int64_t port) {
    port_cell.set(port);
}

bool has_port() {
    return port_cell.is_set();
}

void reply(std::int64_t id, Outcome outcome) {
    std::string text = R"({"t":"r","id":)";
    text += std::to_string(id);
    if (outcome) {
        text += R"(,"ok":true,"v":)";
        text += json::dump(*outcome);
    } else {
        text += R"(,"ok":false,"e":)";
        text += json::dump(Json(outcome.error()));
    }
    text += '}';
    post(text);
}

void reply_written(std::int64_t id, std::string result_text) {
    std::string head = R"({"t":"r","id":)";
    head += std::to_string(id);
    head += R"(,"ok":true,"v":)";
    // In place: a written result is megabytes, which a copy would map and fill again.
    result_text.insert(0, head);
    result_text += '}';
    post(result_text);
}

void emit(std::string_view name, Json value) {
    post(event_text(name, json::dump(value)));
}

void emit_text(std::string_view name, std::string_view value_text) {
    post(event_text(name, value_text));
}

void emit_message(const std::string& message) {
    post(message);
}

void emit_state(std::string_view name, Json value) {
    if (!port_cell.is_set()) return;
    emit_state_text(name, json::dump(value));
}

void emit_state_text(std::string_view name, std::string_view value_text) {
    if (!port_cell.is_set()) return;
    emit_state_message(name, std::make_shared<const std::string>(event_text(name, value_text)));
}

void emit_state_message(std::string_view name, SharedText message) {
    auto port = port_cell.get();
    if (!port || !message) return;
    auto& last = last_events();
    // Posting under the lock keeps two publishers of one state from delivering out of order;
    // the posting function only queues the text. One name gives one head, so equal messages
    // mean equal values; a changed state mostly differs early, which ends the comparison.
    std::lock_guard lock(last.m);
    auto it = last.messages.find(std::string(name));
    if (it != last.messages.end() && (it->second == message || *it->second == *message)) return;
    if (!post(*port, *message)) return;
    if (it != last.messages.end())
        it->second = std::move(message);
    else
        last.messages.emplace(std::string(name), std::move(message));
}

void clear_last_events() {
    auto& last = last_events();
    std::lock_guard lock(last.m);
    last.messages.clear();
}

} // namespace vt::bridge
