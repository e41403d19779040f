// The link a start hands to the running instance, and what the running instance accepts.
#pragma once

#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

namespace vt::host {

// The "vantrel://" link of a command line (the arguments after the program), up to the first
// double quote, space or tab, as UTF-8; nothing when the command line holds none.
std::optional<std::string> forwarded_link(const QStringList& arguments);

// What a received message asks for.
enum class LinkRequest { front, open, refuse };

// An empty body only raises the window; a link must be valid UTF-8, at most 8 KiB and start
// with "vantrel://".
LinkRequest classify_forwarded(std::string_view body);

} // namespace vt::host
