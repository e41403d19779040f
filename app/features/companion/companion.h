#pragma once
// Companion: the interface's side of the phone companion, one per env (Companion::of; QML's is
// the program's). It keeps the companion state as the core publishes it ("companionState"):
// before the core has published one it holds the state read from an empty object (switched
// on, named "Vantrel", no address, no phones) and says so in `published`; a value that is not
// an object is not applied.
//
// start() (once, after the root view started) brings in the rest: the phone's operations
// ("companionInput") reach the mirror, the bridge's last state is applied, then the reply of
// "companion.state"; from then on every state tells the mirror how many phones are connected
// and, while a phone waits for its code, the pairing dialog is shown once through the pairing
// host (the QML CompanionPairing over the application root). A dialog closed by the user while
// the code still waits withdraws it ("companion.cancelPin"); a state without a code closes the
// dialog (pinWithdrawn).
//
// QML: Companion.{published, enabled, running, name, address, connected, devices, pin,
//      pinTitle}, devices each {id, name, connected}; Companion.setPairingHost(host) (an object
//      with showPin() -> bool), Companion.pinClosed(), signal pinWithdrawn().

#include "feature_env.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace vt::companion {

class CompanionMirror;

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

    // The code waiting to be typed on a phone, when there is one.
    std::optional<QString> code() const;
};

// Lenient: anything missing or of another kind takes its default.
CompanionState readCompanionState(const QJsonObject& state);

// The pairing dialog's title: "Pair " and the phone's name, or "your phone" without one.
QString pinTitle(const CompanionState& state);

class Companion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool published READ published NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(int connected READ connected NOTIFY changed)
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
    // The code, empty when none waits.
    Q_PROPERTY(QString pin READ pin NOTIFY changed)
    Q_PROPERTY(QString pinTitle READ pinTitleText NOTIFY changed)

  public:
    explicit Companion(CoreLink& core, QObject* parent = nullptr);
    ~Companion() override;
    static Companion& of(FeatureEnv& env);
    static Companion* create(QQmlEngine*, QJSEngine*);

    void start(std::unique_ptr<CompanionMirror> mirror);
    bool started() const { return mirror_ != nullptr; }
    CompanionMirror* mirror() const { return mirror_.get(); }

    const CompanionState& state() const { return state_; }
    bool published() const { return published_; }
    bool enabled() const { return state_.enabled; }
    bool running() const { return state_.running; }
    QString name() const { return state_.name; }
    QString address() const { return state_.address.value_or(QString()); }
    int connected() const { return state_.connected; }
    QVariantList devices() const;
    QString pin() const { return state_.code().value_or(QString()); }
    QString pinTitleText() const { return pinTitle(state_); }
    bool pinShowing() const { return pinShowing_; }

    Q_INVOKABLE void setPairingHost(QObject* host);
    Q_INVOKABLE void pinClosed();

  signals:
    void changed();
    // A state without a code arrived while the dialog shows: the dialog closes.
    void pinWithdrawn();

  private:
    void take(const QJsonValue& value);
    void showPin();

    CoreLink& core_;
    CompanionState state_;
    bool published_ = false;
    std::unique_ptr<CompanionMirror> mirror_;
    QPointer<QObject> pairingHost_;
    bool pinShowing_ = false;
    // Gone with the model, so that an event after it changes nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::companion
