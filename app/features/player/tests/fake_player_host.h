/*
 * Stands in for the application around a player session: requests are appended as short texts to
 * one shared list, so a test can check both what was asked and in which order. Queries answer from
 * public fields that the test sets beforehand. Full screen and the mini state are also updated by
 * the session's own requests, so later queries agree with them.
 */
#pragma once
// The surroundings of a player session that record what the session asks of them: the
// navigation and the host (settings, progress, full screen, remote input) in one object.

#include "features/streams/player_route.h"
#include "frame/feature_env.h"
#include "input/remote_command.h"
#include "testing/feature_fakes.h"

#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <memory>

namespace vt::player::test {

class FakeHost final : public FeatureHost, public vt::test::QuietNav {
  public:
    // The env of a session on this host and navigation, with the given core and clock.
    FeatureEnv env(CoreLink& core, InputClock& clock) {
        // The predicate answers false for every string, and the time is the machine's real time,
        // so a test can't fix the date through this env.
        return FeatureEnv{core,
                          clock,
                          *this,
                          *this,
                          [](const QString&) { return false; },
                          [] { return QDateTime::currentDateTime(); },
                          shared};
    }

    // FeatureHost
    QJsonValue setting(const QString& key) const override {
        // A key that isn't set reads as Undefined, which a caller can tell apart from a stored
        // null.
        return settings.contains(key) ? settings.value(key) : QJsonValue(QJsonValue::Undefined);
    }
    void setSetting(const QString& key, const QJsonValue& value) override {
        // Recorded through toBool, so a value that isn't a boolean, such as the number 5, reads
        // "false" in the list.
        actions << "set " + key + " " + (value.toBool() ? "true" : "false");
    }
    std::optional<qint64> resumeMs(const QString&) const override { return resume; }
    void bringToFront() override { actions << "bringToFront"; }
    bool fullscreen() const override { return full; }
    void setFullscreen(bool on) override {
        full = on;
        actions << QString("fullscreen ") + (on ? "on" : "off");
    }
    // Keeps only the latest handler, for the test to call through remote, and gives the same id
    // each time, so a matching removal is recorded as "removeRemote 7".
    int addRemoteHandler(std::function<bool(vt::input::RemoteCommand)> handler) override {
        remote = std::move(handler);
        return 7;
    }
    // Only recorded: the handler stays in remote and can still be called.
    void removeRemoteHandler(int id) override { actions << "removeRemote " + QString::number(id); }
    void runRemote(vt::input::RemoteCommand command, const QString& source) override {
        actions << "run " + vt::input::commandName(command) + " " + source;
    }

    // FeatureNav
    bool isTop(qint64) const override { return top; }
    bool inMini(const QString& slot, qint64) const override {
        return slot == miniSlot::film && pip;
    }
    // Leaves pip as it is and tells no follower, unlike exitMini.
    void closeMini(const QString&) override { actions << "closePip"; }
    void enterMini(const QString&, qint64) override {
        actions << "enterPip";
        // Set before the followers are told, so that one asking inMini from its callback gets the
        // new state.
        pip = true;
        pipChanged();
    }
    void exitMini(const QString&) override {
        actions << "exitPip";
        pip = false;
        pipChanged();
    }
    // Followers of other slots are dropped, as only the film slot ever changes here.
    void followMini(const QString& slot, QObject* owner, std::function<void()> changed) override {
        if (slot == miniSlot::film) pipFollowers.push_back({owner, std::move(changed)});
    }
    // Tests can call this too, after setting pip themselves. The QPointer turns null once its
    // owner is destroyed, and that callback is then skipped. A callback must not call followMini
    // for the film slot, since growing the vector would break the loop.
    void pipChanged() {
        for (auto& [owner, changed] : pipFollowers)
            if (owner) changed();
    }
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> pipFollowers;
    void pop() override { actions << "pop"; }
    void replace(AppRoute* route) override {
        // Takes ownership and deletes the route of an earlier replace, so a test must not keep a
        // pointer to that one.
        replaced.reset(route);
        actions << "replace " + RouteKind::name(route->kind());
    }
    void push(AppRoute* route) override {
        pushed.reset(route);
        actions << "push " + RouteKind::name(route->kind());
    }
    RouteKind::Kind topKind() const override { return topKindValue; }

    QJsonObject settings;
    std::optional<qint64> resume;
    bool full = false, pip = false, top = true;
    QStringList actions;
    std::unique_ptr<AppRoute> replaced, pushed;
    RouteKind::Kind topKindValue = RouteKind::main;
    std::function<bool(vt::input::RemoteCommand)> remote;
    FeatureShared shared;
};

} // namespace vt::player::test
