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

// The text of each state event as the interface last received it. Made on first use and never
// destroyed (detached threads may emit while the process exits).
struct LastEvents {
    std::mutex m;
    std::unordered_map<std::string, std::string> texts; // guarded by m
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
    std::string text = R"({"t":"e","n":)";
    text += json::dump(Json(name));
    text += R"(,"v":)";
    text += value_text;
    text += '}';
    return text;
}

} // namespace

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

void emit(std::string_view name, Json value) {
    post(event_text(name, json::dump(value)));
}

void emit_state(std::string_view name, Json value) {
    if (!port_cell.is_set()) return;
    emit_state_text(name, json::dump(value));
}

void emit_state_text(std::string_view name, std::string_view value_text) {
    auto port = port_cell.get();
    if (!port) return;
    auto& last = last_events();
    // Posting under the lock keeps two publishers of one state from delivering out of order;
    // the posting function only queues the text.
    std::lock_guard lock(last.m);
    auto it = last.texts.find(std::string(name));
    if (it != last.texts.end() && it->second == value_text) return;
    if (!post(*port, event_text(name, value_text))) return;
    if (it != last.texts.end())
        it->second.assign(value_text);
    else
        last.texts.emplace(std::string(name), std::string(value_text));
}

void clear_last_events() {
    auto& last = last_events();
    std::lock_guard lock(last.m);
    last.texts.clear();
}

} // namespace vt::bridge
