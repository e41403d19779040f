#pragma once
// PlayStarter: the one routine that starts the best stream of a title or an episode without
// the user choosing a source. A finished download on this PC comes first (unless a fallback is
// asked for); else the core picks, resolves and answers ("play.best", or "play.fallback" with
// the streams that already failed left out), passing its progress lines on meanwhile. It
// always answers with a PlayStart object and never fails: {"ok": false, "message": ...} when
// nothing could start.

#include "title_env.h"

#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <optional>

namespace vt::titles {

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

    PlayStarter(CoreLink& core, StreamTokens& tokens, TokenEvents& playStatus)
        : core_(core), tokens_(tokens), playStatus_(playStatus) {}

    void start(Request request, Done done);

  private:
    void ask(Request request, Done done);

    CoreLink& core_;
    StreamTokens& tokens_;
    TokenEvents& playStatus_;
};

} // namespace vt::titles
