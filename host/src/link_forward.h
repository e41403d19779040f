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

// A "--play <address>" of a later start goes to the running instance as this prefix and the
// address: the running one plays it as it would have at its own start.
inline constexpr std::string_view kPlayPrefix = "--play ";

// What a later start hands over: "--play " and the address after the first "--play" that has
// one, else its link (forwarded_link), else nothing (the window is only raised).
std::string forwarded_message(const QStringList& arguments);

// What a received message asks for.
enum class LinkRequest { front, open, play, refuse };

// An empty body only raises the window; a link must be valid UTF-8, at most 8 KiB and start
// with "vantrel://"; a play request is kPlayPrefix and an address, as valid and as short.
LinkRequest classify_forwarded(std::string_view body);

} // namespace vt::host
