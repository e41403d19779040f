#pragma once
// RemoteSettingsModel: the Remotes page. Everything shown comes from remote input's device
// list (the core's "remotes" state), its last command label and the phone companion's state;
// every control sends a core command and the page changes only with the next event. Until
// the core has published "remotes" (or "companionState") the page says so in `remotesPublished`
// (`companionPublished`) and draws that block as not in this version yet.
//
// QML: RemoteSettingsModel { input: RemoteInput }, the program's remote input (a test hands
// its own to the constructor); RemoteSettingsModel.{remoteRows, otherRows, phoneRows} (KeyedLists
// keyed by id; rows as remote_rows.h builds them), noRemote, showOthers, phoneAppEnabled,
// phoneAppSubtitle, lastCommandLabel, the invokables below.

#include "features/settings/settings_seams.h"
#include "frame/companion_state.h"
#include "lists/keyed_list.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace vt::input {
class RemoteInput;
}

namespace vt::settings {

class RemoteSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* input READ input WRITE setInput NOTIFY devicesChanged)
    Q_PROPERTY(bool remotesPublished READ remotesPublished NOTIFY devicesChanged)
    Q_PROPERTY(vt::lists::KeyedList* remoteRows READ remoteRows CONSTANT)
    Q_PROPERTY(vt::lists::KeyedList* otherRows READ otherRows CONSTANT)
    Q_PROPERTY(bool noRemote READ noRemote NOTIFY devicesChanged)
    Q_PROPERTY(bool showOthers READ showOthers NOTIFY devicesChanged)
    Q_PROPERTY(QString lastCommandLabel READ lastCommandLabel NOTIFY lastCommandLabelChanged)
    Q_PROPERTY(bool companionPublished READ companionPublished NOTIFY companionChanged)
    Q_PROPERTY(bool phoneAppEnabled READ phoneAppEnabled NOTIFY companionChanged)
    Q_PROPERTY(QString phoneAppSubtitle READ phoneAppSubtitle NOTIFY companionChanged)
    Q_PROPERTY(vt::lists::KeyedList* phoneRows READ phoneRows CONSTANT)
    Q_PROPERTY(QString noRemoteSubtitle READ noRemoteSubtitle CONSTANT)

  public:
    // True when a settings program was started.
    using OpenBluetooth = std::function<bool()>;

    explicit RemoteSettingsModel(QObject* parent = nullptr);
    RemoteSettingsModel(CoreLink& core, input::RemoteInput& input,
                        companion::CompanionFeed& companion, OpenBluetooth openBluetooth,
                        QObject* parent = nullptr);
    RemoteSettingsModel(CoreLink& core, companion::CompanionFeed& companion,
                        OpenBluetooth openBluetooth, QObject* parent = nullptr);

    QObject* input() const;
    void setInput(QObject* input);
    bool remotesPublished() const { return remotesPublished_; }
    lists::KeyedList* remoteRows() { return &remoteRows_; }
    lists::KeyedList* otherRows() { return &otherRows_; }
    bool noRemote() const { return remoteRows_.count() == 0; }
    bool showOthers() const { return otherRows_.count() > 0; }
    QString lastCommandLabel() const;
    bool companionPublished() const { return companion_.published(); }
    bool phoneAppEnabled() const { return companion_.state().enabled; }
    QString phoneAppSubtitle() const;
    lists::KeyedList* phoneRows() { return &phoneRows_; }
    static QString noRemoteSubtitle();

    // "Phone app": the switch's opposite state.
    Q_INVOKABLE void togglePhoneApp();
    // A paired phone's row: forgotten at once, no confirmation.
    Q_INVOKABLE void forgetPhone(const QString& id);
    Q_INVOKABLE void notARemote(const QString& id);
    Q_INVOKABLE void useAsRemote(const QString& id);
    // Hands the decision back to the core's own detection.
    Q_INVOKABLE void automatic(const QString& id);
    Q_INVOKABLE void forget(const QString& id);
    Q_INVOKABLE bool openBluetoothSettings();

  signals:
    void devicesChanged();
    void lastCommandLabelChanged();
    void companionChanged();

  private:
    void followDevices();
    void followCompanion();

    CoreLink& core_;
    QPointer<input::RemoteInput> input_;
    companion::CompanionFeed& companion_;
    OpenBluetooth openBluetooth_;
    bool remotesPublished_ = false;
    lists::KeyedList remoteRows_;
    lists::KeyedList otherRows_;
    lists::KeyedList phoneRows_;
};

} // namespace vt::settings
