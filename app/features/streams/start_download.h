#pragma once
// startDownload: queues a download of a resolved stream ("downloads.add") and answers the
// text to show; it never fails itself. Used by the stream list and the player.

#include "frame/feature_env.h"

#include <QJsonObject>
#include <QMap>
#include <functional>

namespace vt::streams {

struct DownloadRequest {
    QString episodeLabel;
    QMap<QString, QString> headers;
    QJsonObject meta;
    QString source; // the stream's name
    QString url;
    QString videoId;
};

inline constexpr const char* kCantDownload = "This source can't be downloaded.";
inline constexpr const char* kDownloading = "Downloading. Find it in Library › Downloads.";

void startDownload(CoreLink& core, const DownloadRequest& request,
                   std::function<void(const QString& text)> done);

} // namespace vt::streams
