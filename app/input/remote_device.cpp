/*
 * Flattens the core's JSON into maps with a fixed set of keys, so that a page can read each key
 * without testing for it. Missing or mistyped values turn into empty text, 0, false or a null
 * variant instead of failing the whole device. Reading a device reads its buttons along the way
 * and adds the two display texts derived from its bus and its numbers.
 */
#include "input/remote_device.h"

#include "input/remote_command.h"

#include <QJsonArray>
#include <QVariantList>

namespace vt::input {
namespace {

// A JSON number (or numeric text) as an integer, 0 otherwise.
qint64 integer(const QJsonValue& value) {
    if (value.isDouble()) return static_cast<qint64>(value.toDouble());
    // Decimal digits are expected: "300" gives 300, while "0x12C" or other text gives 0.
    if (value.isString()) return value.toString().toLongLong();
    return 0;
}

// Looks the name up and writes it back, so what comes out is a known command or null. A value that
// is not a string reads as empty text, which names no command.
QVariant commandOrNull(const QJsonValue& value) {
    const auto command = commandByName(value.toString());
    return command ? QVariant(commandName(*command)) : QVariant();
}

QVariant textOrNull(const QJsonValue& value) {
    return value.isString() ? QVariant(value.toString()) : QVariant();
}

// Keeps "no choice made" apart from a chosen false.
QVariant boolOrNull(const QJsonValue& value) {
    return value.isBool() ? QVariant(value.toBool()) : QVariant();
}

} // namespace

QString busLabel(const QString& bus) {
    if (bus == "bluetooth") return "Bluetooth";
    if (bus == "usb") return "USB";
    return bus;
}

QString deviceIds(qint64 vendor, qint64 product) {
    // 300 and 10 give "012C:000A". The padding does not shorten, so a number above FFFF keeps all
    // its digits.
    auto hex = [](qint64 n) { return QString::number(n, 16).toUpper().rightJustified(4, '0'); };
    return hex(vendor) + ":" + hex(product);
}

QVariantMap readButton(const QJsonObject& button) {
    return {
        {"code", button.value("code").toString()},
        {"label", button.value("label").toString()},
        {"action", commandOrNull(button.value("action"))},
        {"defaultAction", commandOrNull(button.value("defaultAction"))},
        {"custom", button.value("custom").toBool(false) == true},
    };
}

QVariantMap readDevice(const QJsonObject& device) {
    const QString bus = device.value("bus").toString();
    const qint64 vendor = integer(device.value("vendor"));
    const qint64 product = integer(device.value("product"));
    QVariantList buttons;
    for (const QJsonValue& button : device.value("buttons").toArray())
        buttons << readButton(button.toObject());
    // The flags default to false except "readable", which is false just when the core says so
    // explicitly; a device without that key counts as readable.
    return {
        {"id", device.value("id").toString()},
        {"name", device.value("name").toString()},
        {"bus", bus},
        {"busLabel", busLabel(bus)},
        {"vendor", vendor},
        {"product", product},
        {"ids", deviceIds(vendor, product)},
        {"connected", device.value("connected").toBool(false) == true},
        {"readable", !(device.value("readable").isBool() && !device.value("readable").toBool())},
        {"remote", device.value("remote").toBool(false) == true},
        {"remoteChoice", boolOrNull(device.value("remoteChoice"))},
        {"profile", textOrNull(device.value("profile"))},
        {"customized", device.value("customized").toBool(false) == true},
        {"buttons", buttons},
    };
}

} // namespace vt::input
