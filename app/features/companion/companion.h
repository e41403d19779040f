#pragma once
// Companion: the interface's side of the phone companion, one per env (Companion::of; QML's is
// the program's). It draws on the companion state as the core publishes it ("companionState"),
// kept by the env's CompanionFeed (frame/companion_state.h), which the settings read too.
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

#include "frame/companion_state.h"
#include "frame/feature_env.h"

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

// The pairing dialog's title: "Pair " and the phone's name, or "your phone" without one.
QString pinTitle(const CompanionState& state);

class Companion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The service, the phones and the waiting code notify apart, each only when it moved.
    Q_PROPERTY(bool published READ published NOTIFY serviceChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY serviceChanged)
    Q_PROPERTY(bool running READ running NOTIFY serviceChanged)
    Q_PROPERTY(QString name READ name NOTIFY serviceChanged)
    Q_PROPERTY(QString address READ address NOTIFY serviceChanged)
    Q_PROPERTY(int connected READ connected NOTIFY phonesChanged)
    Q_PROPERTY(QVariantList devices READ devices NOTIFY phonesChanged)
    // The code, empty when none waits.
    Q_PROPERTY(QString pin READ pin NOTIFY pinChanged)
    Q_PROPERTY(QString pinTitle READ pinTitleText NOTIFY pinChanged)

  public:
    // On a feed of its own (a test's), or on the env's.
    explicit Companion(CoreLink& core, QObject* parent = nullptr);
    Companion(CoreLink& core, CompanionFeed& feed, QObject* parent = nullptr);
    ~Companion() override;
    static Companion& of(FeatureEnv& env);
    static Companion* create(QQmlEngine*, QJSEngine*);

    void start(std::unique_ptr<CompanionMirror> mirror);
    bool started() const { return mirror_ != nullptr; }
    CompanionMirror* mirror() const { return mirror_.get(); }

    const CompanionState& state() const { return feed_.state(); }
    bool published() const { return feed_.published(); }
    bool enabled() const { return state().enabled; }
    bool running() const { return state().running; }
    QString name() const { return state().name; }
    QString address() const { return state().address.value_or(QString()); }
    int connected() const { return state().connected; }
    QVariantList devices() const;
    QString pin() const { return state().code().value_or(QString()); }
    QString pinTitleText() const { return pinTitle(state()); }
    bool pinShowing() const { return pinShowing_; }

    Q_INVOKABLE void setPairingHost(QObject* host);
    Q_INVOKABLE void pinClosed();

  signals:
    void serviceChanged();
    void phonesChanged();
    void pinChanged();
    // A state without a code arrived while the dialog shows: the dialog closes.
    void pinWithdrawn();

  private:
    void followFeed();
    void showPin();
    void tell();

    CoreLink& core_;
    std::unique_ptr<CompanionFeed> ownFeed_;
    CompanionFeed& feed_;
    std::unique_ptr<CompanionMirror> mirror_;
    QPointer<QObject> pairingHost_;
    bool pinShowing_ = false;
    QVariantList serviceTold_;
    QVariantList phonesTold_;
    QVariantList pinTold_;
    // Gone with the model, so that an event after it changes nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::companion
