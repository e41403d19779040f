#pragma once
// The texts of a sign-in by a code approved on another device, shared by the account link,
// the Trakt and SIMKL codes and the debrid codes.

#include <QString>

namespace vt::settings {

// Whole seconds from nowMs to expiresAtMs, the fraction dropped; never below 0.
qint64 secondsUntil(qint64 expiresAtMs, qint64 nowMs);
// "Waiting for approval · code expires in " + minutes + ":" + two-digit seconds.
QString waitingLine(qint64 secondsLeft);
// The code in groups of four characters, single spaces between ("ABCD EFGH IJ").
QString groupedCode(const QString& code);
// The address without a leading "http://" or "https://".
QString withoutScheme(const QString& url);

} // namespace vt::settings
