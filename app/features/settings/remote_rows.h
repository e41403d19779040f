#pragma once
// What the Remotes page and its dialogs draw of the core's devices and the phone companion,
// as plain rows (QVariantMaps) built from RemoteInput's device list (each as readDevice gives
// it) and the companion state. Pure functions, so the texts are tested as tables.

#include "frame/companion_state.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace vt::settings::remotes {

// The nine main buttons the learning dialog asks for, and the 27 actions the picker offers,
// in their order (command names).
const QStringList& mainButtons();
const QStringList& offeredActions();

// Whether an action name names a command other than none.
bool doesSomething(const QVariant& action);
// The label of an action name; "Nothing" for none, an empty or an unknown name.
QString actionLabel(const QVariant& action);

// The device with this id, or an empty map.
QVariantMap deviceById(const QVariantList& devices, const QString& id);
// The button with this code of a device, or an empty map.
QVariantMap buttonByCode(const QVariantMap& device, const QString& code);

// The remotes (remote true), connected first, otherwise in the core's order: {id, name, line,
// connected, unreadable}.
QVariantList remoteRows(const QVariantList& devices);
// Connected devices not used as remotes, in the core's order: {id, name, line, automatic}.
QVariantList otherRows(const QVariantList& devices);

// The "Phone app" row's subtitle, and one row per paired phone: {id, name, subtitle, icon}.
QString phoneAppSubtitle(const companion::CompanionState& state);
QVariantList phoneRows(const companion::CompanionState& state);

// A device's buttons as the editor lists them: {code, label, subtitle, actionLabel, custom,
// action, defaultAction}.
QVariantList buttonRows(const QVariantMap& device);

} // namespace vt::settings::remotes
