/*
 * Turns each walk of the screen into one JSON description and, in the same pass, into two id
 * tables in which phone input is looked up. sendScreen() rebuilds both, so ids resolve against the
 * latest walk, whether or not its text was sent. follow() starts and stops the repeating timer.
 * input() hands an operation to the screen or the pages, and its result is described at once,
 * after a short delay, or by the next tick.
 */
#include "features/companion/mirror.h"

#include "bridge/json_read.h"
#include "vantrel_names.h"

#include <QJsonDocument>

namespace vt::companion {
namespace {

constexpr int kEveryMs = 300;
constexpr int kAfterPressMs = 150;

} // namespace

CompanionMirror::CompanionMirror(CoreLink& core, InputClock& clock, MirrorScreen& screen,
                                 MirrorPages& pages, QObject* parent)
    : QObject(parent), core_(core), clock_(clock), screen_(screen), pages_(pages) {}

CompanionMirror::~CompanionMirror() {
    // Both timer callbacks capture this, so neither timer may outlive the object.
    cancelTimers();
}

void CompanionMirror::cancelTimers() {
    if (timer_) clock_.cancelTimer(timer_);
    if (afterPress_) clock_.cancelTimer(afterPress_);
    timer_ = afterPress_ = 0;
}

void CompanionMirror::follow(int connected) {
    if (connected < 1) {
        cancelTimers();
        lastScreen_.clear();
        return;
    }
    // Runs on every state, so a running timer is kept: counts of 1, then 2, start one timer.
    if (!timer_) timer_ = clock_.startTimer(kEveryMs, true, [this] { sendScreen(); });
    sendScreen();
}

QString CompanionMirror::sendScreen() {
    ScreenFound found = screen_.find();
    fields_.clear();
    actions_.clear();
    QJsonArray fields;
    QJsonArray actions;
    for (ScreenEntry& f : found.fields) {
        fields_[f.entry.value("id").toInteger()] = f.target;
        fields.append(f.entry);
    }
    for (ScreenEntry& a : found.actions) {
        actions_[a.entry.value("id").toInteger()] = a.target;
        actions.append(a.entry);
    }
    const QJsonObject description{{"fields", fields},
                                  {"actions", actions},
                                  {"pages", pages_.pages()},
                                  {"page", pages_.page()}};
    QString text = QString::fromUtf8(QJsonDocument(description).toJson(QJsonDocument::Compact));
    // The tables above are already renewed here, so an unchanged text still refreshes the targets.
    if (text == lastScreen_) return text;
    lastScreen_ = text;
    core_.send(QString::fromLatin1(names::cmd::companion_screen), description);
    return text;
}

QObject* CompanionMirror::field(const QJsonObject& operation) const {
    const auto id = json::integer(operation.value("id"));
    auto it = id ? fields_.find(*id) : fields_.end();
    // The QPointer is null once its object is destroyed; shows() drops one that still lives but
    // was hidden since the walk.
    if (it == fields_.end() || !it->second || !screen_.shows(it->second)) return nullptr;
    return it->second;
}

QObject* CompanionMirror::action(const QJsonObject& operation) const {
    const auto id = json::integer(operation.value("id"));
    auto it = id ? actions_.find(*id) : actions_.end();
    if (it == actions_.end() || !it->second || !screen_.shows(it->second)) return nullptr;
    return it->second;
}

void CompanionMirror::input(const QJsonValue& value) {
    const QJsonObject op = value.toObject();
    const QString t = op.value("t").toString();
    if (t == QLatin1String("field")) {
        QObject* box = field(op);
        if (!box) return;
        screen_.show(box);
        screen_.setText(box, op.value("text").toString());
        sendScreen();
    } else if (t == QLatin1String("focus")) {
        if (QObject* box = field(op)) screen_.show(box);
        sendScreen();
    } else if (t == QLatin1String("submit")) {
        if (QObject* box = field(op)) screen_.submit(box);
    } else if (t == QLatin1String("action")) {
        QObject* control = action(op);
        if (!control) return;
        screen_.press(control);
        // With no last text, the next description goes out even if the press changed nothing; a
        // 300 ms tick may send it first.
        lastScreen_.clear();
        // A new press restarts the wait: presses at 0 and 100 ms lead to one delayed call at 250
        // ms.
        if (afterPress_) clock_.cancelTimer(afterPress_);
        afterPress_ = clock_.startTimer(kAfterPressMs, false, [this] {
            afterPress_ = 0;
            sendScreen();
        });
    } else if (t == QLatin1String("page")) {
        pages_.open(op.value("id").toString());
    }
}

} // namespace vt::companion
