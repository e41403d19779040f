/*
 * Holds the profiles page's copy of the profiles state together with what the user is typing or
 * being asked. Events reach setProfiles(), which replaces the copy and refreshes the rows; user
 * actions either change a local field or send a command about the current profile. Both paths end
 * in tell() where something shown may have moved, and tell() signals the groups that differ.
 * Stored names, kids flags and PINs are not changed here: they follow from the next "profiles"
 * event.
 */
#include "features/settings/profile_settings_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

namespace vt::settings {

// Selecting the current profile does nothing. Without a PIN the command goes out at once; with
// one, askPin gets the title, the command and its arguments to finish the job, and without an
// askPin nothing is sent.
void selectProfile(CoreLink& core, const Profile& current, const Profile& target,
                   const AskPin& askPin) {
    if (target.id() == current.id()) return;
    if (!target.hasPin()) {
        core.send(names::cmd::profiles_select, {{"id", target.id()}});
        return;
    }
    if (askPin)
        askPin("Enter " + target.name() + "'s PIN", names::cmd::profiles_select,
               {{"id", target.id()}});
}

ProfileSettingsModel::ProfileSettingsModel(QObject* parent)
    : ProfileSettingsModel(programEnv().core, programEnv().clock, QStringLiteral("plenwick.app"),
                           parent) {}

ProfileSettingsModel::ProfileSettingsModel(CoreLink& core, InputClock& clock, QString accountDomain,
                                           QObject* parent)
    : QObject(parent), core_(core), clock_(clock), accountDomain_(std::move(accountDomain)),
      nameText_(state_.currentProfile.name()) {
    // Nothing is connected yet, so this call just records the starting values that later calls
    // compare with.
    tell();
}

void ProfileSettingsModel::start() {
    if (started_) return;
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    // One handler serves the last value and the later events. A value that ProfilesState::read()
    // cannot use leaves the present state alone.
    auto follow = [this, alive](const QJsonValue& v) {
        if (alive.expired()) return;
        if (auto state = ProfilesState::read(v)) setProfiles(*state);
    };
    const QJsonValue last = core_.last(names::event::profiles);
    if (!last.isUndefined()) follow(last);
    core_.on(names::event::profiles, follow);
    // The signed-in sentence follows the account.
    core_.on(names::event::plenwick, [this, alive](const QJsonValue&) {
        if (!alive.expired()) tell();
    });
}

void ProfileSettingsModel::setProfiles(const ProfilesState& state) {
    // Both comparisons need the old state, so they come before state_ is replaced.
    const bool otherProfile = state.currentProfile.id() != state_.currentProfile.id();
    // The field follows the stored name: the first event may rename the placeholder "Me".
    const bool renamed = state.currentProfile.name() != state_.currentProfile.name();
    state_ = state;
    // An open question belongs to the profile it was asked about. Kept across a switch, its
    // confirmation would act on the new profile, since the commands take currentId() when they are
    // sent.
    if (otherProfile) {
        confirming_ = false;
        confirmingKids_ = false;
    }
    // With the same profile and the same stored name the field is left alone, so an unrelated
    // event does not wipe a half-typed name.
    if (otherProfile || renamed) nameText_ = state_.currentProfile.name();
    QList<lists::KeyedList::Entry> entries;
    for (const QVariant& row : rows()) {
        const QVariantMap map = row.toMap();
        entries.append({map.value("id").toString(), map, nullptr});
    }
    rowList_.update(std::move(entries));
    tell(); // "Save name" compares with the stored name
}

// Rows keep the order of state_.list, which lets activateRow() use a row's index directly on that
// list. A kids profile with a PIN gets the line "Kids profile · PIN".
QVariantList ProfileSettingsModel::rows() const {
    QVariantList out;
    for (const Profile& p : state_.list) {
        QString line =
            p.kids() ? QStringLiteral("Kids profile") : QStringLiteral("Personal profile");
        if (p.hasPin()) line += QString::fromUtf8(" · PIN");
        out << QVariantMap{{"id", p.id()},
                           {"name", p.name()},
                           {"line", line},
                           {"current", p.id() == state_.currentProfile.id()}};
    }
    return out;
}

QString ProfileSettingsModel::intro() const {
    QString text = QStringLiteral("Each profile has its own library, watch progress and addons.");
    if (json::isTrue(core_.last(names::event::plenwick).toObject().value("signedIn")))
        text += " Profiles are shared with your Vantrel account on " + accountDomain_ + ".";
    return text;
}

void ProfileSettingsModel::setNameText(const QString& text) {
    nameText_ = text.left(kMaxName);
    tell();
}

// Compares the trimmed text, so "Me " over a stored "Me" counts as no change and the button stays
// off.
bool ProfileSettingsModel::saveNameEnabled() const {
    const QString trimmed = nameText_.trimmed();
    return !trimmed.isEmpty() && trimmed != state_.currentProfile.name();
}

QString ProfileSettingsModel::pinNote() const {
    return currentHasPin()
               ? QStringLiteral("Switching to this profile asks for the PIN.")
               : QStringLiteral("Keeps others (like kids) from switching to this profile.");
}

QString ProfileSettingsModel::removeWarning() const {
    return "Remove " + currentName() +
           "? Its library and progress stay in your account data but the profile disappears "
           "everywhere.";
}

void ProfileSettingsModel::setAddName(const QString& name) {
    addName_ = name.left(kMaxName);
    tell();
}

void ProfileSettingsModel::setAddKids(bool kids) {
    addKids_ = kids;
    tell();
}

void ProfileSettingsModel::activateRow(int index) {
    if (index < 0 || index >= state_.list.size()) return;
    // The callback needs no alive test, because selectProfile() calls it before returning.
    selectProfile(core_, state_.currentProfile, state_.list[index],
                  [this](const QString& title, const QString& command, const QJsonObject& args) {
                      emit pinRequested(title, command, args);
                  });
}

void ProfileSettingsModel::saveName() {
    const QString trimmed = nameText_.trimmed();
    if (trimmed.isEmpty()) return;
    QJsonObject args = currentId();
    args.insert("name", trimmed);
    core_.send(names::cmd::profiles_rename, args);
}

QString ProfileSettingsModel::kidsWarning() const {
    return currentName() + " will become a kids profile and can't change profiles afterwards.";
}

QString ProfileSettingsModel::lockedNote() const {
    return currentKids() ? QStringLiteral("A kids profile can't change profiles.") : QString();
}

// Turning kids on for a grown-up profile sends nothing yet: it opens the question that
// confirmKids() answers. Other cases, such as turning it off, are sent directly.
void ProfileSettingsModel::setKids(bool kids) {
    if (kids && !currentKids()) {
        confirmingKids_ = true;
        tell();
        return;
    }
    QJsonObject args = currentId();
    args.insert("kids", kids);
    core_.send(names::cmd::profiles_setKids, args);
}

void ProfileSettingsModel::confirmKids() {
    if (!confirmingKids_) return;
    // Cleared before the call, so a second confirmation while the core is answering stops at the
    // test above.
    confirmingKids_ = false;
    tell();
    QJsonObject args = currentId();
    args.insert("kids", true);
    std::weak_ptr<bool> alive = alive_;
    // The core may refuse (the last grown-up profile): the sentence shows.
    core_.call(names::cmd::profiles_setKids, args,
               [this, alive](tl::expected<QJsonValue, QString> reply) {
                   if (!reply && !alive.expired()) showSnack(reply.error());
               });
}

void ProfileSettingsModel::cancelKids() {
    confirmingKids_ = false;
    tell();
}

// The arguments hold just the profile's id; PinDialogModel adds "pin" to what it is given.
void ProfileSettingsModel::changePin() {
    const QString title =
        (currentHasPin() ? QStringLiteral("New PIN for ") : QStringLiteral("Choose a PIN for ")) +
        currentName();
    emit pinRequested(title, names::cmd::profiles_setPin, currentId());
}

void ProfileSettingsModel::removePin() {
    QJsonObject args = currentId();
    args.insert("pin", "");
    core_.send(names::cmd::profiles_setPin, args);
}

void ProfileSettingsModel::askRemove() {
    if (!removable()) return;
    confirming_ = true;
    tell();
}

void ProfileSettingsModel::keep() {
    confirming_ = false;
    tell();
}

void ProfileSettingsModel::remove() {
    // Tested again although askRemove() did so, because an event may have changed the profiles
    // while the question was open.
    if (!removable()) return;
    core_.send(names::cmd::profiles_remove, currentId());
}

// On failure the typed name and the kids choice stay for another try; they are reset after a
// success. A blank name sends nothing.
void ProfileSettingsModel::add() {
    const QString name = addName_.trimmed();
    if (name.isEmpty()) return;
    std::weak_ptr<bool> alive = alive_;
    // A separate pointer lets the reply select the new profile even when the page has been closed,
    // as this may not be used then.
    CoreLink* core = &core_; // outlives the page
    core_.call(names::cmd::profiles_add, {{"name", name}, {"kids", addKids_}},
               [this, alive, core](tl::expected<QJsonValue, QString> reply) {
                   if (!reply) {
                       if (!alive.expired()) showSnack(reply.error());
                       return;
                   }
                   // The new profile has no PIN: it is selected at once.
                   const QString id = json::text(*reply);
                   core->send(names::cmd::profiles_select, {{"id", id}});
                   if (alive.expired()) return;
                   addName_.clear();
                   addKids_ = false;
                   tell();
                   emit added(id);
               });
}

// The same text again sends no signal but still starts the full time anew.
void ProfileSettingsModel::showSnack(const QString& text) {
    const QString shown = text.isEmpty() ? QStringLiteral("Something went wrong.") : text;
    if (shown != snack_) {
        snack_ = shown;
        emit snackChanged();
    }
    // Without this, the timer of an earlier message would clear the new one too soon.
    if (snackTimer_) clock_.cancelTimer(snackTimer_);
    std::weak_ptr<bool> alive = alive_;
    snackTimer_ = clock_.startTimer(kSnackMs, false, [this, alive] {
        if (alive.expired()) return;
        // Zero means no timer is running, so the next message does not cancel one that has already
        // fired.
        snackTimer_ = 0;
        snack_.clear();
        emit snackChanged();
    });
}

// Each list holds the values behind one signal. A new property has to join the list of its signal,
// or a change in it alone would go unnoticed. The snack is not among them, as showSnack() signals
// it directly.
void ProfileSettingsModel::tell() {
    if (changedSince(listTold_, {rows(), intro(), removable()})) emit listChanged();
    if (changedSince(currentTold_,
                     {currentName(), currentKids(), currentHasPin(), lockedNote(), pinNote()}))
        emit currentChanged();
    if (changedSince(questionsTold_,
                     {confirming_, confirmingKids_, kidsWarning(), removeWarning()}))
        emit questionsChanged();
    if (changedSince(nameTold_, {nameText_, saveNameEnabled()})) emit nameTextChanged();
    if (changedSince(addTold_, {addName_, addKids_, addEnabled()})) emit addChanged();
}

} // namespace vt::settings
