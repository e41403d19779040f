/*
 * Joins fakes and real services into the TitleEnv that a view model is built on. Commands a model
 * sends are recorded in the core and wait until a test calls answer(), so the test decides the
 * order of replies; events emitted on the core reach the model through the real TokenEvents, by
 * token. Routes the model pushes end up as text lines in nav.pushed.
 */
#pragma once
// The title screens' surroundings for view-model tests: a scripted core, virtual time, a
// fixed wall clock and a navigation that records what was opened.

#include "features/details/details_route.h"
#include "features/streams/play_starter.h"
#include "features/streams/player_route.h"
#include "features/streams/streams_route.h"
#include "features/streams/title_env.h"
#include "testing/feature_fakes.h"
#include "testing/input_fakes.h"
#include "vantrel_names.h"

#include <QStringList>
#include <memory>

namespace vt::streams::test {

class FakeNav final : public vt::test::QuietNav {
  public:
    bool isTop(qint64 routeSeq) const override { return topSeq == routeSeq; }
    // Each route pushed as one line: its kind and what the screen is opened with.
    void push(AppRoute* pushedRoute) override {
        // push() owns the route it is given, so it is deleted on return and only the text line
        // remains. A route of another kind leaves no line.
        const std::unique_ptr<AppRoute> route(pushedRoute);
        if (auto* s = qobject_cast<StreamsRoute*>(route.get()))
            pushed << "streams " + s->meta.id() + " " + s->videoId + " [" + s->episodeLabel +
                          "] notice=" + s->note + " runtime=" + s->runtime.toString();
        else if (auto* p = qobject_cast<PlayerRoute*>(route.get()))
            pushed << "player " + p->meta.id() + " " + p->videoId + " [" + p->episodeLabel + "] " +
                          p->url + " runtime=" + p->runtimeMinutes.toString();
        else if (auto* d = qobject_cast<DetailsRoute*>(route.get()))
            pushed << "details " + d->type + " " + d->id;
    }
    void pop() override { pushed << "pop"; }

    qint64 topSeq = 7;
    QStringList pushed;
};

// The members are declared in the order they depend on each other, as env and the services hold
// references to those above them. Those references also mean that a rig must stay where it was
// built.
struct TitleRig {
    input::test::FakeCore core;
    input::test::FakeClock clock;
    StreamTokens tokens;
    TokenEvents playStatus{core, names::event::playStatus};
    TokenEvents streams{core, names::event::streams};
    PlayStarter starter{core, tokens, playStatus};
    FakeNav nav;
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
    QStringList opened;
    FeatureHost host;
    FeatureShared shared;
    // The clock lambda reads now at each call, so a test can move the time after the model was
    // made. Opening a link always succeeds and is noted in opened.
    TitleEnv env{{core, clock, nav, host,
                  [this](const QString& url) {
                      opened << url;
                      return true;
                  },
                  [this] { return now; }, shared},
                 tokens,
                 streams,
                 starter};

    // Answers the oldest waiting call of that command.
    bool answer(const QString& command, tl::expected<QJsonValue, QString> reply) {
        return core.answer(command, std::move(reply));
    }
    const input::test::FakeCore::Sent* lastCall(const QString& command) const {
        return core.lastCall(command);
    }
    QStringList sentCommands() const {
        QStringList out;
        for (const auto& s : core.sent)
            out << s.command;
        return out;
    }
};

} // namespace vt::streams::test
