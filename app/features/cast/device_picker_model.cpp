/*
 * Turns the core's discovery reply into the picker's rows. search() empties the list and notifies,
 * then the reply arrives in a callback that builds the new rows aside, swaps them in and notifies
 * again.
 */
#include "features/cast/device_picker_model.h"

#include "vantrel_names.h"

#include <QJsonArray>

namespace vt::cast {

DevicePickerModel::DevicePickerModel(QObject* parent) : DevicePickerModel(programEnv(), parent) {}

DevicePickerModel::DevicePickerModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env) {}

void DevicePickerModel::search() {
    searching_ = true;
    rows_.clear();
    emit changed();
    // alive_ dies with the model, so an expired copy tells a late reply to stop before it touches
    // a member.
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(
        names::cmd::cast_discover, {}, [this, alive](tl::expected<QJsonValue, QString> reply) {
            if (alive.expired()) return;
            QVariantList rows;
            // A failed reply is read as an empty array, so searching_ is still cleared below.
            for (const QJsonValue& v : reply ? reply->toArray() : QJsonArray()) {
                if (!v.isObject()) continue;
                const QJsonObject device = v.toObject();
                const QJsonValue name = device.value("name");
                const QString model = device.value("model").toString();
                rows.append(
                    QVariantMap{{"name", name.isString() ? name.toString() : QStringLiteral("TV")},
                                {"model", model.isEmpty() ? QStringLiteral("Chromecast") : model},
                                {"device", device.toVariantMap()}});
            }
            searching_ = false;
            rows_ = std::move(rows);
            emit changed();
        });
}

} // namespace vt::cast
