#pragma once
// The address of an outside service the interface links to or loads from: the environment's
// VANTREL_ENDPOINT_<name> when it holds more than blanks (tests point it at a loopback fake),
// else the public address. Either way without a trailing "/", so callers append "/path".

#include <QString>

namespace vt::input {

QString endpoint(const char* name, const QString& publicAddress);

} // namespace vt::input
