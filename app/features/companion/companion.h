#pragma once
// Companion: the interface's copy of the phone companion's state, replaced on every
// "companionState" event. Before the core has published one it holds the state read from an
// empty object (switched on, named "Vantrel", no address, no phones) and says so in
// `published`. One per env (Companion::of).
//
// QML: Companion.{published, enabled, running, name, address, connected, pin, pinFor, devices},
//      devices each {id, name, connected}.

#include "feature_env.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

namespace vt::companion {

struct CompanionDevice {
    QString id;   // empty when absent
    QString name; // "Phone" when absent
    bool connected = false;
};

struct CompanionState {
    bool enabled = true;
    bool running = false;
    QString name = QStringLiteral("Vantrel");
    std::optional<QString> address;
    int connected = 0;
    QJsonValue pin;
    QJsonValue pinFor;
    std::vector<CompanionDevice> devices;
};

// Lenient: anything missing or of another kind takes its default.
CompanionState readCompanionState(const QJsonObject& state);

class Companion : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool published READ published NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)

  public:
    explicit Companion(CoreLink& core, QObject* parent = nullptr);
    static Companion& of(FeatureEnv& env);

    const CompanionState& state() const { return state_; }
    bool published() const { return published_; }
    bool enabled() const { return state_.enabled; }
    bool running() const { return state_.running; }
    QString name() const { return state_.name; }
    QString address() const { return state_.address.value_or(QString()); }
    QVariantList devices() const;

  signals:
    void changed();

  private:
    void take(const QJsonValue& value);

    CompanionState state_;
    bool published_ = false;
    // Gone with the model, so that an event after it changes nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::companion
