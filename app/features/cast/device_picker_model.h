#pragma once
// DevicePickerModel: the device picker's search. search() asks the core for the receivers
// ("cast.discover", which answers after its 4 s browse); while it runs `searching` is set and
// the list is empty; a failed search counts as no receiver. Each row: the receiver's "name"
// ("TV" when it has none), its "model" ("Chromecast" when it has none or it is empty) and the
// receiver object itself, which the picker answers.

#include "frame/feature_env.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::cast {

class DevicePickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

  public:
    explicit DevicePickerModel(QObject* parent = nullptr);
    DevicePickerModel(FeatureEnv& env, QObject* parent = nullptr);

    bool searching() const { return searching_; }
    bool empty() const { return !searching_ && rows_.isEmpty(); }
    QVariantList rows() const { return rows_; }

    Q_INVOKABLE void search();

  signals:
    void changed();

  private:
    FeatureEnv& env_;
    bool searching_ = false;
    QVariantList rows_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::cast
