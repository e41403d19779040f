/*
 * Keeps the state behind the pause menu's slot grid and turns a pick into a save or load command,
 * depending on mode_. Two flags hold back repeated commands: busy_ lasts for one save, while
 * leaving_ is set when a load or disc change is sent and cleared only if the core refuses it. Slot
 * lists from the core, whether from reload() or a save, go through SlotPicker::records() before
 * they replace slots_. Outcomes the user should read go through say(), whose single timer clears
 * them.
 */
#include "features/games/pause_slots.h"
#include "vantrel_names.h"

#include "features/games/retro_dialogs.h"

#include <QJsonObject>
#include <algorithm>

namespace vt::games {

PauseSlots::PauseSlots(QObject* parent) : PauseSlots(programEnv(), parent) {}

PauseSlots::PauseSlots(FeatureEnv& env, QObject* parent) : QObject(parent), env_(env) {}

PauseSlots::~PauseSlots() {
    // 0 stands for no running timer, here and in say().
    if (messageTimer_) env_.clock.cancelTimer(messageTimer_);
}

void PauseSlots::setGameId(const QString& id) {
    if (id == gameId_) return;
    gameId_ = id;
    emit slotsChanged();
    reload();
}

double PauseSlots::slotWidth(double available) {
    // For example, 642 gives (642 - 42) / 4 = 150; 300 gives 64.5 and is raised to 100; 1000 gives
    // 239.5 and is cut to 220.
    return std::clamp((available - 42) / 4, 100.0, 220.0);
}

void PauseSlots::reload() {
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::retro_slots, {{"id", gameId_}},
                   [this, alive](tl::expected<QJsonValue, QString> r) {
                       if (alive.expired() || !r || !r->isArray()) return;
                       slots_ = SlotPicker::records(*r, env_.now());
                       emit slotsChanged();
                   });
}

void PauseSlots::show(const QString& mode) {
    // setMode() does nothing when the mode is unchanged, but the slots are still read again.
    setMode(mode);
    reload();
}

void PauseSlots::setMode(const QString& mode) {
    if (mode == mode_) return;
    mode_ = mode;
    emit modeChanged();
}

void PauseSlots::pick(int index) {
    if (busy_ || index < 0 || index >= slots_.size()) return;
    const QVariantMap slot = slots_[index].toMap();
    // A record without a usable "slot" number converts to 0 and is treated as slot 1.
    const qint64 n = std::max<qint64>(1, slot.value("slot").toLongLong());
    const QString number = QString::number(n);
    std::weak_ptr<bool> alive = alive_;
    if (mode_ == QLatin1String("save")) {
        busy_ = true;
        emit busyChanged();
        say(QStringLiteral("Saving to slot ") + number + QStringLiteral("…"));
        env_.core.call(names::cmd::retro_saveSlot, {{"slot", n}},
                       [this, alive, number](tl::expected<QJsonValue, QString> r) {
                           if (alive.expired()) return;
                           busy_ = false;
                           emit busyChanged();
                           // Only a list is the slots after saving; anything else is a refusal.
                           if (r && r->isArray()) {
                               slots_ = SlotPicker::records(*r, env_.now());
                               emit slotsChanged();
                               say(QStringLiteral("Saved to slot ") + number);
                           } else {
                               // An answer that succeeded but isn't a list carries no error, so
                               // r.error() may be read only after !r; that case gets the fixed
                               // sentence.
                               say(!r && !r.error().isEmpty()
                                       ? r.error()
                                       : QStringLiteral("The game couldn't be saved."));
                           }
                       });
        return;
    }
    // In "menu" and "disc" mode a pick does nothing.
    if (mode_ != QLatin1String("load")) return;
    if (!slot.value("saved").toBool())
        return say(QStringLiteral("No saved game in slot ") + number);
    if (leaving_) return;
    leaving_ = true;
    emit busyChanged();
    env_.core.call(names::cmd::retro_loadSlot, {{"slot", n}},
                   [this, alive](tl::expected<QJsonValue, QString> r) {
                       if (alive.expired()) return;
                       finish(r, false, QStringLiteral("That save couldn't be loaded."));
                   });
}

void PauseSlots::changeDisc(int index) {
    if (leaving_) return;
    leaving_ = true;
    emit busyChanged();
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::retro_setDisc, {{"index", index}},
                   [this, alive](tl::expected<QJsonValue, QString> r) {
                       if (alive.expired()) return;
                       finish(r, true, QStringLiteral("The disc couldn't be changed."));
                   });
}

// A refusal keeps the menu and lets the user try again; the core's own sentence says why.
void PauseSlots::finish(const tl::expected<QJsonValue, QString>& r, bool resume,
                        const QString& fallback) {
    // leaving_ stays set on success, so another load or disc change can't start while the screen
    // closes.
    if (r) return emit closeRequested(resume);
    leaving_ = false;
    emit busyChanged();
    say(r.error().isEmpty() ? fallback : r.error());
}

void PauseSlots::markLeaving() {
    if (leaving_) return;
    leaving_ = true;
    emit busyChanged();
}

void PauseSlots::say(const QString& text) {
    // Without this the older timer would still fire and clear the newer text early: a text shown 3
    // s after another would vanish after 1 s.
    if (messageTimer_) env_.clock.cancelTimer(messageTimer_);
    message_ = text;
    std::weak_ptr<bool> alive = alive_;
    messageTimer_ = env_.clock.startTimer(4000, false, [this, alive] {
        if (alive.expired()) return;
        // The timer has fired, so its id is forgotten and neither say() nor the destructor cancels
        // it later.
        messageTimer_ = 0;
        message_.clear();
        emit messageChanged();
    });
    emit messageChanged();
}

} // namespace vt::games
