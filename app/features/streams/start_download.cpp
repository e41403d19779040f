/*
 * Checks that a stream's address can be downloaded, asks the core to queue it and reports the
 * outcome as one text for the user.
 */
#include "features/streams/start_download.h"
#include "vantrel_names.h"

namespace vt::streams {

void startDownload(CoreLink& core, const DownloadRequest& request,
                   std::function<void(const QString& text)> done) {
    // Both http and https pass this prefix test; a magnet link or an empty address does not, and
    // done then runs before this function returns.
    if (!request.url.startsWith("http")) {
        done(QString::fromUtf8(kCantDownload));
        return;
    }
    QJsonObject headers;
    for (auto it = request.headers.begin(); it != request.headers.end(); ++it)
        headers.insert(it.key(), it.value());
    // An empty episode label is sent as null, so the core can tell a missing label from a text.
    const QJsonObject args{{"meta", request.meta},
                           {"videoId", request.videoId},
                           {"episodeLabel", request.episodeLabel.isEmpty()
                                                ? QJsonValue(QJsonValue::Null)
                                                : QJsonValue(request.episodeLabel)},
                           {"source", request.source},
                           {"url", request.url},
                           {"headers", headers}};
    core.call(names::cmd::downloads_add, args,
              [done = std::move(done)](tl::expected<QJsonValue, QString> r) {
                  // On failure the core's own error text is shown unchanged.
                  done(r ? QString::fromUtf8(kDownloading) : r.error());
              });
}

} // namespace vt::streams
