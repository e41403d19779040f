#pragma once
// ProfileSettingsModel: the profiles page. Everything shown comes from the "profiles" state;
// every change is a core command and shows only with the next "profiles" event. The edit panel
// follows the current profile: when its id changes, the name box is refilled and a pending
// removal question closes. selectProfile is the one way the interface switches profiles.

#include "features/settings/settings_seams.h"
#include "lists/keyed_list.h"
#include "state/appstate.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace vt::settings {

// Switches to target: nothing when it is already current, "profiles.select" when it has no PIN,
// else askPin with the dialog's title and the command its fourth digit sends.
using AskPin =
    std::function<void(const QString& title, const QString& command, const QJsonObject& args)>;
void selectProfile(CoreLink& core, const Profile& current, const Profile& target,
                   const AskPin& askPin);

class ProfileSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // {id, name, line ("Kids profile · PIN"), current}
    Q_PROPERTY(QVariantList rows READ rows NOTIFY listChanged)
    // The same rows keyed by profile id, so an event keeps the delegates (and the focus).
    Q_PROPERTY(vt::lists::KeyedList* rowList READ rowList CONSTANT)
    Q_PROPERTY(QString intro READ intro NOTIFY listChanged)
    Q_PROPERTY(QString currentName READ currentName NOTIFY currentChanged)
    Q_PROPERTY(bool currentKids READ currentKids NOTIFY currentChanged)
    Q_PROPERTY(bool currentHasPin READ currentHasPin NOTIFY currentChanged)
    Q_PROPERTY(bool removable READ removable NOTIFY listChanged)
    Q_PROPERTY(bool confirming READ confirming NOTIFY questionsChanged)
    // "Kids" on a personal profile asks first: a kids profile can't change profiles.
    Q_PROPERTY(bool confirmingKids READ confirmingKids NOTIFY questionsChanged)
    Q_PROPERTY(QString kidsWarning READ kidsWarning NOTIFY questionsChanged)
    // On a kids profile: why its type, PIN and removal can't be changed; empty otherwise.
    Q_PROPERTY(QString lockedNote READ lockedNote NOTIFY currentChanged)
    Q_PROPERTY(QString nameText READ nameText WRITE setNameText NOTIFY nameTextChanged)
    Q_PROPERTY(bool saveNameEnabled READ saveNameEnabled NOTIFY nameTextChanged)
    Q_PROPERTY(QString pinNote READ pinNote NOTIFY currentChanged)
    Q_PROPERTY(QString removeWarning READ removeWarning NOTIFY questionsChanged)
    Q_PROPERTY(QString addName READ addName WRITE setAddName NOTIFY addChanged)
    Q_PROPERTY(bool addKids READ addKids WRITE setAddKids NOTIFY addChanged)
    Q_PROPERTY(bool addEnabled READ addEnabled NOTIFY addChanged)
    Q_PROPERTY(QString snack READ snack NOTIFY snackChanged)

  public:
    static constexpr int kSnackMs = 4000;
    static constexpr int kMaxName = 80;

    explicit ProfileSettingsModel(QObject* parent = nullptr);
    ProfileSettingsModel(CoreLink& core, InputClock& clock, QString accountDomain,
                         QObject* parent = nullptr);

    // Follows "profiles" from its last value on; once.
    Q_INVOKABLE void start();
    void setProfiles(const ProfilesState& state);

    QVariantList rows() const;
    lists::KeyedList* rowList() { return &rowList_; }
    QString intro() const;
    QString currentName() const { return state_.currentProfile.name(); }
    bool currentKids() const { return state_.currentProfile.kids(); }
    bool currentHasPin() const { return state_.currentProfile.hasPin(); }
    bool removable() const { return state_.list.size() > 1; }
    bool confirming() const { return confirming_; }
    bool confirmingKids() const { return confirmingKids_; }
    QString kidsWarning() const;
    QString lockedNote() const;
    QString nameText() const { return nameText_; }
    void setNameText(const QString& text);
    bool saveNameEnabled() const;
    QString pinNote() const;
    QString removeWarning() const;
    QString addName() const { return addName_; }
    void setAddName(const QString& name);
    bool addKids() const { return addKids_; }
    void setAddKids(bool kids);
    bool addEnabled() const { return !addName_.trimmed().isEmpty(); }
    QString snack() const { return snack_; }

    // The row's profile: nothing for the current one, "profiles.select" for one without a
    // PIN, else pinRequested.
    Q_INVOKABLE void activateRow(int index);
    // Enter in the name box (also with the name unchanged) and "Save name".
    Q_INVOKABLE void saveName();
    // "Personal" sends at once; "Kids" on a personal profile asks for confirmKids first.
    Q_INVOKABLE void setKids(bool kids);
    Q_INVOKABLE void confirmKids();
    Q_INVOKABLE void cancelKids();
    // "Change PIN" / "Add a PIN": pinRequested with "profiles.setPin".
    Q_INVOKABLE void changePin();
    Q_INVOKABLE void removePin();
    Q_INVOKABLE void askRemove();
    Q_INVOKABLE void keep();
    Q_INVOKABLE void remove();
    // "Add profile" and Enter in its name box.
    Q_INVOKABLE void add();

  signals:
    // The profiles listed and the page's sentence over them.
    void listChanged();
    // The current profile as the edit panel shows it.
    void currentChanged();
    // The two questions (removal, kids) and their sentences.
    void questionsChanged();
    void nameTextChanged();
    void addChanged();
    // A profile was added (and is being selected): its id.
    void added(const QString& id);
    void snackChanged();
    // A PIN dialog is wanted: its title, and the command its fourth digit sends with args.
    void pinRequested(const QString& title, const QString& command, const QJsonObject& args);

  private:
    QJsonObject currentId() const { return {{"id", state_.currentProfile.id()}}; }
    void showSnack(const QString& text);
    // Emits the signal of each part whose values moved since it was last told.
    void tell();

    CoreLink& core_;
    InputClock& clock_;
    QString accountDomain_;
    ProfilesState state_ = ProfilesState::initial();
    lists::KeyedList rowList_;
    QString nameText_;
    bool confirming_ = false;
    bool confirmingKids_ = false;
    QString addName_;
    bool addKids_ = false;
    QString snack_;
    int snackTimer_ = 0;
    bool started_ = false;
    QVariantList listTold_;
    QVariantList currentTold_;
    QVariantList questionsTold_;
    QVariantList nameTold_;
    QVariantList addTold_;
    Alive alive_ = makeAlive();
};

} // namespace vt::settings
