#pragma once
// The title screens' surroundings for view-model tests: a scripted core, virtual time, a
// fixed wall clock and a navigation that records what was opened.

#include "feature_fakes.h"
#include "input_fakes.h"
#include "play_starter.h"
#include "title_env.h"
#include "vantrel_names.h"

#include <QStringList>

namespace vt::titles::test {

class FakeNav final : public vt::test::QuietNav {
  public:
    bool isTop(qint64 routeSeq) const override { return topSeq == routeSeq; }
    void pushStreams(const QJsonObject& meta, const QString& videoId, const QString& label,
                     const QString& notice, const QVariant& runtime) override {
        pushed << "streams " + meta.value("id").toString() + " " + videoId + " [" + label +
                      "] notice=" + notice + " runtime=" + runtime.toString();
    }
    void pushPlayer(const QJsonObject& start, const QJsonObject& meta, const QString& videoId,
                    const QString& label, const QVariant& runtime) override {
        pushed << "player " + meta.value("id").toString() + " " + videoId + " [" + label + "] " +
                      start.value("url").toString() + " runtime=" + runtime.toString();
    }
    void pushDetails(const QString& type, const QString& id, const QJsonObject&) override {
        pushed << "details " + type + " " + id;
    }
    void pop() override { pushed << "pop"; }

    qint64 topSeq = 7;
    QStringList pushed;
};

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

} // namespace vt::titles::test
