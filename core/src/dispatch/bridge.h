// Everything the core says to the interface: the one reply of each request and the events.
// Messages are compact JSON texts posted with the interface's posting function to its port;
// until both are known, messages are dropped. Safe to call from any thread.
#pragma once

#include "runtime/json.h"

#include <vantrel_core.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vt::bridge {

// The posting function; the last one registered counts.
void set_poster(vt_poster poster);
// The interface's port; the first one set counts.
void set_port(std::int64_t port);
bool has_port();

// {"t":"r","id":<id>,"ok":true,"v":<result>} or {"t":"r","id":<id>,"ok":false,"e":<text>}.
void reply(std::int64_t id, Outcome outcome);
// The success reply with its result already written as compact JSON text (taken over, so
// the message is made in its buffer).
void reply_written(std::int64_t id, std::string result_text);

// {"t":"e","n":<name>,"v":<value>}, posted every time.
void emit(std::string_view name, Json value);
// The same with the value already written as compact JSON text.
void emit_text(std::string_view name, std::string_view value_text);
// The same with the whole message already made: event_head(name), the value's text, "}". It is
// posted from the caller's own text, so a large value that is made often (and may be made in
// a buffer kept for it) isn't copied into another first.
void emit_message(const std::string& message);

// The same event, posted only when the value's text differs from the last one that reached the
// interface under that name. A post that reached nobody is not remembered, so the state goes out
// again next time.
void emit_state(std::string_view name, Json value);
// The same with the value already written as compact JSON text.
void emit_state_text(std::string_view name, std::string_view value_text);

// A state event's whole message, shared by its maker and the remembered last events, so that a
// large state is neither copied to be remembered nor compared again while it stays the same.
// The maker must not change a text while anyone else holds it.
using SharedText = std::shared_ptr<const std::string>;
// The message up to the value: {"t":"e","n":<name>,"v":  (the message goes on with the value
// and "}").
std::string event_head(std::string_view name);
// emit_state_text with the message already made: event_head(name), the value's text, "}".
void emit_state_message(std::string_view name, SharedText message);

// Forgets every state event sent, so the next emit_state of each posts again.
void clear_last_events();

} // namespace vt::bridge
