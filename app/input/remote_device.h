#pragma once
// One input device of the core's "remotes" state, read leniently.

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace vt::input {

// "Bluetooth", "USB", or the bus text itself.
QString busLabel(const QString& bus);
// Vendor and product as upper-case hexadecimal of 4 digits, joined by ":".
QString deviceIds(qint64 vendor, qint64 product);

// The device as the settings pages read it: every key of the device plus busLabel and ids;
// button actions that name no command become null.
QVariantMap readDevice(const QJsonObject& device);
QVariantMap readButton(const QJsonObject& button);

} // namespace vt::input
