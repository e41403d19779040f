#pragma once
// "vantrel://" links: a title's details page, playing a title or episode, or a search.

#include "input/input_env.h"

#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <optional>

namespace vt::links {

// The host followed by the path segments, empty parts dropped, each percent-decoded;
// nothing when the text is not a "vantrel" address.
std::optional<QStringList> linkParts(const QString& text);
// "S<season>:E<episode>" for a video id of exactly three ":"-separated parts, else empty.
QString episodeLabel(const QString& videoId);

// What opening a link does to the rest of the interface.
class LinkActions {
  public:
    using PlayStartDone = std::function<void(const QJsonObject& start)>;
    virtual ~LinkActions() = default;
    virtual void bringToFront() = 0;
    virtual void pushDetails(const QString& type, const QString& id,
                             const QJsonObject& preview) = 0;
    virtual void pushPlayer(const QJsonObject& start, const QJsonObject& meta,
                            const QString& videoId, const QString& episodeLabel) = 0;
    virtual void showSearch(const QString& words) = 0;
    // The best-stream starter: always answers, {"ok": false, ...} when nothing could start.
    virtual void startBestStream(const QJsonObject& meta, const QString& videoId,
                                 PlayStartDone done) = 0;
    virtual bool kidsProfile() const = 0;
};

class LinkOpener {
  public:
    LinkOpener(bridge::CoreLink& core, LinkActions& actions) : core_(core), actions_(actions) {}

    // Acts on a link; anything that is not a link of ours does nothing.
    void open(const QString& text);

  private:
    void play(const QString& type, const QString& videoId);
    void startPlaying(const QString& type, const QString& videoId, std::optional<QJsonObject> meta);

    bridge::CoreLink& core_;
    LinkActions& actions_;
};

} // namespace vt::links
