/*
 * Lets a test play everything around a calendar view model by hand. The builders nest: a series
 * goes into episode entries, these and the films into a state, and the test gives that to the fake
 * core before or after the model starts. TabNav passes tab changes to its followers and writes
 * down the title pages pushed, while CalendarRig records the addresses opened and answers as the
 * test has set. The model gets these fakes through the env of the feature rig.
 */
#pragma once
// The calendar's surroundings for view-model tests: a scripted core, virtual time, a settable
// wall clock, a navigation whose main-screen tab the test changes, and builders of the
// "calendar" state's entries as the core writes them.

#include "features/details/details_route.h"
#include "frame/feature_env.h"
#include "testing/feature_fakes.h"
#include "testing/input_fakes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vt::calendar::test {

class TabNav final : public vt::test::QuietNav {
  public:
    // Takes ownership of the route and deletes it on return, so what the tests need is copied out
    // as text, such as "details movie tt9 Film". A route of another kind leaves no record, and a
    // missing preview leaves the name empty.
    void push(AppRoute* pushedRoute) override {
        const std::unique_ptr<AppRoute> route(pushedRoute);
        if (auto* d = qobject_cast<DetailsRoute*>(route.get()))
            pushed << "details " + d->type + " " + d->id + " " +
                          (d->preview ? d->preview->json().value("name").toString() : QString());
    }
    // Calls back at once with the current tab, then on each change. The first argument is unused
    // and listeners are never dropped, so change may be called just while the follower exists.
    void followCurrentTab(QObject*, std::function<void(AppTab::Tab)> onChange) override {
        listeners.push_back(onChange);
        onChange(tab);
    }
    // A change of the navigation: the tab, or only the route on top when it stays.
    void change(AppTab::Tab to) {
        // Stored before the listeners run, so one that reads tab sees the new value.
        tab = to;
        for (auto& l : listeners)
            l(tab);
    }

    AppTab::Tab tab = AppTab::home;
    QStringList pushed;
    std::vector<std::function<void(AppTab::Tab)>> listeners;
};

struct CalendarRig : vt::test::FeatureRig<TabNav> {
    CalendarRig() : FeatureRig(QDateTime(QDate(2026, 3, 10), QTime(12, 0))) {
        // Reads openable at the time of the call, so a test can change the answer after the model
        // is built.
        openUrl = [this](const QString& url) {
            opened << url;
            return openable;
        };
    }
    QStringList opened;
    bool openable = true;

    int sent(const QString& command) const { return core.sentCount(command); }
};

// The poster address comes from the id: the same id gives the same poster, different ids different
// ones.
inline QJsonObject series(const QString& id, const QString& name) {
    return {{"id", id}, {"type", "series"}, {"name", name}, {"poster", "http://img/" + id}};
}

// An episode entry: its day, and its air time when known (local time).
inline QJsonObject episode(const QJsonObject& show, int season, int number, QDate day,
                           std::optional<QTime> time = std::nullopt, const QString& title = {}) {
    QJsonObject video{
        {"id", QString("%1:%2:%3").arg(show.value("id").toString()).arg(season).arg(number)},
        {"season", season},
        {"episode", number}};
    // Without a title the key is left out, not written empty.
    if (!title.isEmpty()) video.insert("title", title);
    // An unknown time becomes local midnight, and timeKnown tells it from a real midnight.
    const QDateTime at(day, time.value_or(QTime(0, 0)));
    return {{"kind", "episode"},
            {"series", show},
            {"video", video},
            {"day", day.toString(Qt::ISODate)},
            {"airsAt", at.toMSecsSinceEpoch()},
            {"timeKnown", time.has_value()}};
}

// Country and note are JSON null unless given.
inline QJsonObject film(const QString& id, const QString& name, QDate day,
                        const QString& release = "Theatrical", const QJsonValue& country = {},
                        const QJsonValue& note = {}) {
    return {{"kind", "movie"},
            {"series",
             QJsonObject{
                 {"id", id}, {"type", "movie"}, {"name", name}, {"poster", "http://img/" + id}}},
            {"release", release},
            {"note", note},
            {"country", country},
            {"day", day.toString(Qt::ISODate)},
            {"airsAt", QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch()},
            {"timeKnown", false}};
}

// The counts are not worked out from the entries, so a test can make them disagree.
inline QJsonObject state(const QJsonArray& episodes, int seriesCount, int movieCount,
                         bool loading = false, const QJsonArray& failed = {}) {
    return {{"loading", loading},
            {"seriesCount", seriesCount},
            {"movieCount", movieCount},
            {"failed", failed},
            {"episodes", episodes}};
}

} // namespace vt::calendar::test
