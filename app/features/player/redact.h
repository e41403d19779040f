#pragma once
// The interface's form of the core's redaction (core/src/http/encode.cpp), for the lines the
// players write to the log: IPTV providers put the user name and password into stream
// addresses ("/live/USER/PASS/…", "/timeshift/USER/PASS/…", "?username=…&password=…"), add-ons
// put keys and tokens into queries. Each of those values reads "***"; the rest is unchanged.

#include <QString>

namespace vt::player {

QString redactSecrets(const QString& text);

} // namespace vt::player
