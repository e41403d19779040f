#pragma once
// The downloads and cloud pages' surroundings for view-model tests: a scripted core, the
// best-stream starter on it, a navigation that keeps every player route pushed and a
// folder dialog the test answers.

#include "features/downloads/folder_picker.h"
#include "features/streams/play_starter.h"
#include "features/streams/player_route.h"
#include "features/streams/title_env.h"
#include "testing/feature_fakes.h"
#include "testing/input_fakes.h"
#include "vantrel_names.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <memory>
#include <vector>

namespace vt::downloads::test {

struct Opened {
    QJsonObject start, meta;
    QString videoId, episodeLabel;
};

// What a player route pushed was opened with: the play start it carries and the title.
inline Opened opened(const PlayerRoute& route) {
    QJsonObject headers;
    for (auto it = route.headers.begin(); it != route.headers.end(); ++it)
        headers.insert(it.key(), it.value());
    return {{{"ok", true}, {"url", route.url}, {"title", route.title}, {"headers", headers}},
            route.meta.json(),
            route.videoId,
            route.episodeLabel};
}

class PlayerNav final : public vt::test::QuietNav {
  public:
    bool isTop(qint64 routeSeq) const override { return routeSeq == topSeq; }
    void push(AppRoute* pushed) override {
        const std::unique_ptr<AppRoute> route(pushed);
        if (auto* p = qobject_cast<PlayerRoute*>(route.get())) players.push_back(opened(*p));
    }

    qint64 topSeq = 3;
    std::vector<Opened> players;
};

class FakePicker final : public FolderPicker {
  public:
    void pick(const QString& acceptLabel, Done done) override {
        label = acceptLabel;
        pending = std::move(done);
    }
    QString label;
    Done pending;
};

struct LibraryRig {
    input::test::FakeCore core;
    input::test::FakeClock clock;
    streams::StreamTokens tokens;
    streams::TokenEvents playStatus{core, names::event::playStatus};
    streams::TokenEvents streams{core, names::event::streams};
    streams::PlayStarter starter{core, tokens, playStatus};
    PlayerNav nav;
    FakePicker picker;
    FeatureHost host;
    FeatureShared shared;
    streams::TitleEnv env{{core, clock, nav, host, [](const QString&) { return true; },
                           [] { return QDateTime(); }, shared},
                          tokens,
                          streams,
                          starter};

    // Answers the oldest waiting call of that command; false when none waits.
    bool answer(const QString& command, tl::expected<QJsonValue, QString> reply) {
        return core.answer(command, std::move(reply));
    }
    int waiting(const QString& command) const {
        int n = 0;
        for (const auto& p : core.pending)
            n += p.first == command;
        return n;
    }
    QStringList sent() const {
        QStringList out;
        for (const auto& s : core.sent)
            out << s.command + " " +
                       QString::fromUtf8(QJsonDocument(s.args).toJson(QJsonDocument::Compact));
        return out;
    }
};

} // namespace vt::downloads::test
