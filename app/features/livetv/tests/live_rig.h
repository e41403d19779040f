/*
 * Lets view-model tests play both the core and the user in one process. A test feeds JSON from the
 * builders in through core events or through answers to calls the model has already sent, then
 * reads the results from the model, the recorded calls and the navigation. The navigation owns its
 * routes, and a route sits either on the stack or in the mini player slot. Each move between them
 * calls the listeners after the move is done, so a listener that asks again sees the new places.
 */
#pragma once
// Live TV's surroundings for view-model tests: a scripted core, virtual time, a settable wall
// clock, a navigation that records pushed routes and holds a live mini player slot, and
// builders of channels and programmes as the core writes them.

#include "features/livetv/live_route.h"
#include "frame/feature_env.h"
#include "testing/feature_fakes.h"
#include "testing/input_fakes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>

namespace vt::livetv::test {

class LiveNav final : public vt::test::QuietNav {
  public:
    // The route is deleted before the listeners run, so holdsRoute no longer finds its seq when
    // they ask. An empty stack still notifies.
    void pop() override {
        if (!stack.isEmpty()) delete stack.takeLast();
        changed();
    }
    void push(AppRoute* route) override {
        stack.append(route);
        // A pushed route takes over from the mini player, whose route ends here. The pointer is
        // cleared so that the destructor doesn't delete it a second time.
        if (livePipRoute) {
            delete livePipRoute;
            livePipRoute = nullptr;
        }
        changed();
    }
    AppRoute* miniRoute(const QString& slot) const override {
        return slot == miniSlot::live ? livePipRoute : nullptr;
    }
    void exitMini(const QString& slot) override {
        if (slot != miniSlot::live || !livePipRoute) return;
        // The same object goes back on the stack, so its seq stays valid and whatever is kept
        // under it survives.
        stack.append(livePipRoute);
        livePipRoute = nullptr;
        ++exits;
        changed();
    }
    bool holdsRoute(qint64 seq) const override {
        if (livePipRoute && livePipRoute->seq() == seq) return true;
        for (AppRoute* r : stack)
            if (r->seq() == seq) return true;
        return false;
    }
    // Stack and mini player listeners share one list, so a change to either place calls both
    // kinds.
    void followRoutes(QObject*, std::function<void()> f) override { listeners.push_back(f); }
    void followMini(const QString&, QObject*, std::function<void()> f) override {
        listeners.push_back(f);
    }
    void changed() {
        for (auto& l : listeners)
            l();
    }
    // Moves the top route into the live mini player.
    void enterLivePip() {
        // Needs a route on the stack and an empty slot, since a route already in the slot is not
        // freed here.
        livePipRoute = stack.takeLast();
        changed();
    }
    ~LiveNav() override {
        qDeleteAll(stack);
        delete livePipRoute;
    }

    QList<AppRoute*> stack;
    AppRoute* livePipRoute = nullptr;
    int exits = 0;
    std::vector<std::function<void()>> listeners;
};

struct LiveRig : vt::test::FeatureRig<LiveNav> {
    LiveRig() : FeatureRig(QDateTime(QDate(2026, 3, 10), QTime(14, 10)), true) {}

    int sent(const QString& command) const { return core.sentCount(command); }
    // Answers the oldest waiting call of that command; false when none waits.
    bool answer(const QString& command, tl::expected<QJsonValue, QString> reply) {
        return core.answer(command, std::move(reply));
    }
    const input::test::FakeCore::Sent* lastCall(const QString& command) const {
        return core.lastCall(command);
    }
};

inline QJsonObject channel(const QString& id, const QString& name, const QString& group = "News",
                           const QString& number = {}) {
    QJsonObject o{{"id", id}, {"name", name}, {"group", group}};
    // An empty number leaves the key out, which is how a channel without a number is written.
    if (!number.isEmpty()) o.insert("number", number);
    return o;
}

inline QJsonObject program(const QDateTime& start, const QDateTime& end, const QString& title,
                           bool catchup = false, const QString& desc = {}) {
    QJsonObject o{
        {"start", start.toMSecsSinceEpoch()}, {"end", end.toMSecsSinceEpoch()}, {"title", title}};
    // Both optional keys are left out when unset, so a plain programme has just its times and
    // title.
    if (catchup) o.insert("catchup", true);
    if (!desc.isEmpty()) o.insert("desc", desc);
    return o;
}

inline QJsonObject channelsReply(const QJsonArray& channels, const QStringList& favorites = {},
                                 const QStringList& recent = {}, const QJsonArray& groups = {}) {
    return {{"channels", channels},
            {"groups", groups},
            {"favorites", QJsonArray::fromStringList(favorites)},
            {"recent", QJsonArray::fromStringList(recent)}};
}

} // namespace vt::livetv::test
