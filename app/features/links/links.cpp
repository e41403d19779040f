/*
 * Turns a "vantrel" address into an action on the interface. open() splits the text into decoded
 * parts and picks the action by the first one; the rest are its arguments. A play link first
 * starts a stream, then looks up the title's record and pushes the player with both. On a kids
 * profile the lookup comes first and decides whether a stream is started, and its record is handed
 * on. When no stream starts, the title's details page opens instead.
 */
#include "features/links/links.h"
#include "vantrel_names.h"

#include <QUrl>

namespace vt::links {

std::optional<QStringList> linkParts(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "vantrel") return std::nullopt;
    // Host and path stay encoded until the split is done, so a "%2F" inside a segment becomes part
    // of its text and does not divide it.
    QStringList raw{url.host(QUrl::FullyEncoded)};
    raw << url.path(QUrl::FullyEncoded).split('/');
    QStringList parts;
    for (const QString& part : raw) {
        if (!part.isEmpty()) parts << QUrl::fromPercentEncoding(part.toUtf8());
    }
    return parts;
}

QString episodeLabel(const QString& videoId) {
    const QStringList parts = videoId.split(':');
    if (parts.size() != 3) return {};
    return "S" + parts[1] + ":E" + parts[2];
}

void LinkOpener::open(const QString& text) {
    const auto parts = linkParts(text);
    if (!parts || parts->isEmpty()) return;
    actions_.bringToFront();
    const QString& kind = parts->front();
    if (kind == "details" && parts->size() >= 3) {
        // Details pages go by title, so the episode is cut off: "tt1:1:2" becomes "tt1".
        actions_.pushDetails(parts->at(1), parts->at(2).section(':', 0, 0), {});
    } else if (kind == "play" && parts->size() >= 3) {
        play(parts->at(1), parts->at(2));
    } else if (kind == "search") {
        actions_.showSearch(parts->mid(1).join(' '));
    }
}

void LinkOpener::play(const QString& type, const QString& videoId) {
    const QString titleId = videoId.section(':', 0, 0);
    if (!actions_.kidsProfile()) {
        // No record is passed, which makes startPlaying() look the title up itself once a stream
        // has started.
        startPlaying(type, videoId, std::nullopt);
        return;
    }
    // Links can come from any web page: on a kids profile a blocked title (or one that can't
    // be checked) opens its details page, which shows why it can't play.
    core_.call(names::cmd::meta_find, {{"type", type}, {"id", titleId}},
               [this, type, videoId, titleId](tl::expected<QJsonValue, QString> reply) {
                   if (!reply || !reply->isObject() ||
                       reply->toObject().value("kidsBlocked").toBool(false)) {
                       actions_.pushDetails(type, titleId, {});
                       return;
                   }
                   startPlaying(type, videoId, reply->toObject());
               });
}

void LinkOpener::startPlaying(const QString& type, const QString& videoId,
                              std::optional<QJsonObject> meta) {
    const QString titleId = videoId.section(':', 0, 0);
    const QJsonObject record{{"id", titleId}, {"type", type}, {"name", ""}};
    actions_.startBestStream(
        record, videoId, [this, type, videoId, titleId, record, meta](const QJsonObject& start) {
            // An answer without "ok" counts as a failure too.
            if (start.value("ok").toBool(false) != true) {
                actions_.pushDetails(type, titleId, {});
                return;
            }
            const QString label = episodeLabel(videoId);
            if (meta) {
                actions_.pushPlayer(start, *meta, videoId, label);
                return;
            }
            core_.call(
                names::cmd::meta_find, {{"type", type}, {"id", titleId}},
                [this, start, record, videoId, label](tl::expected<QJsonValue, QString> reply) {
                    // The stream is already found here, so a failed lookup does not stop playback:
                    // the player gets the bare record with its empty name.
                    const QJsonObject found =
                        reply && reply->isObject() ? reply->toObject() : record;
                    actions_.pushPlayer(start, found, videoId, label);
                });
        });
}

} // namespace vt::links
