/*
 * Builds a profile only when both required texts are there, and derives a comparison key for the
 * current one.
 */
#include "state/records/profile.h"

#include "bridge/json_read.h"

using vt::json::isTrue;
using vt::json::requiredText;

Read<Profile> Profile::read(const QJsonObject& json) {
    auto id = requiredText(json, "id");
    if (!id) return tl::unexpected(id.error());
    auto name = requiredText(json, "name");
    if (!name) return tl::unexpected(name.error());
    Profile p;
    p.json_ = json;
    p.id_ = *id;
    p.name_ = *name;
    return p;
}
bool Profile::kids() const {
    return isTrue(json_.value("kids"));
}
bool Profile::hasPin() const {
    return isTrue(json_.value("hasPin"));
}

QString currentProfileKey(const QJsonValue& profiles) {
    const QJsonObject current = profiles.toObject().value("current").toObject();
    // Kids profile "b" gives "b/kids", so switching the flag alone changes the key; without a
    // current profile the key is empty.
    return current.value("id").toString() + (isTrue(current.value("kids")) ? "/kids" : "");
}
