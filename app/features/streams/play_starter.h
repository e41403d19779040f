#pragma once
// PlayStarter: the one routine that starts the best stream of a title or an episode without
// the user choosing a source. A finished download on this PC comes first (unless a fallback is
// asked for); else the core picks, resolves and answers ("play.best", or "play.fallback" with
// the streams that already failed left out), passing its progress lines on meanwhile. It
// always answers with a PlayStart object and never fails: {"ok": false, "message": ...} when
// nothing could start. A start can be stopped (the user went back): the core's play of its
// token ends ("streams.close") and its answer is never passed on.

#include "features/streams/title_env.h"

#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <optional>
#include <set>

namespace vt::streams {

class PlayStarter {
  public:
    using Done = std::function<void(const QJsonObject& start)>;
    using Status = std::function<void(const QString& line)>;

    struct Request {
        QJsonObject meta; // sent unchanged
        QString videoId;  // the title id for a film, the episode's video id for a series
        QJsonValue runtime = QJsonValue::Null; // minutes, or null
        std::optional<QString> bingeGroup;     // of the stream that played the previous episode
        QStringList exclude;                   // stream URLs not to choose again
        bool fallback = false;
        Status onStatus; // each progress line of this request, until it completes
    };

    static constexpr const char* kUnreachable = "Couldn't reach your addons. Try Play manually.";
    static constexpr const char* kLocalTitle = "Downloaded · on this PC";
    // Shown beside the progress lines while a start runs.
    static constexpr const char* kBackToCancel = "Back to cancel";

    PlayStarter(CoreLink& core, StreamTokens& tokens, TokenEvents& playStatus)
        : core_(core), tokens_(tokens), playStatus_(playStatus) {}

    // Answers the start's token, which stop() takes.
    qint64 start(Request request, Done done);
    // Ends a start that has not answered yet; done is not called for it.
    void stop(qint64 token);

  private:
    void ask(qint64 token, Request request, Done done);

    CoreLink& core_;
    StreamTokens& tokens_;
    TokenEvents& playStatus_;
    std::set<qint64> running_; // the starts that still answer
};

} // namespace vt::streams
