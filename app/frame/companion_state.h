#pragma once
// The phone companion's state as the core publishes it ("companionState"), which the companion
// (the mirror, the pairing dialog) and the settings' Remotes page both draw on: the record, its
// reader, and CompanionFeed, the last state of one env (CompanionFeed::of). Before the core has
// published one the feed holds the state read from an empty object (switched on, named
// "Vantrel", no address, no phones) and says so in `published`; a value that is not an object
// is not applied. GUI thread only.

#include "bridge/core_link.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace vt {
struct FeatureEnv; // feature_env.h
}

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
    std::optional<QString> failure; // why the service couldn't start listening
    int connected = 0;
    QJsonValue pin;
    QJsonValue pinFor;
    std::vector<CompanionDevice> devices;

    // The code waiting to be typed on a phone, when there is one.
    std::optional<QString> code() const;
};

// Lenient: anything missing or of another kind takes its default.
CompanionState readCompanionState(const QJsonObject& state);

// The last state: the bridge's when made, then every "companionState" and every state handed
// to take (the companion's answer to "companion.state").
class CompanionFeed : public QObject {
    Q_OBJECT

  public:
    explicit CompanionFeed(bridge::CoreLink& core, QObject* parent = nullptr);
    static CompanionFeed& of(FeatureEnv& env);

    const CompanionState& state() const { return state_; }
    bool published() const { return published_; }
    void take(const QJsonValue& value);

  signals:
    void changed();

  private:
    CompanionState state_;
    bool published_ = false;
    // Gone with the feed, so that an event after it changes nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::companion
