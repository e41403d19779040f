/*
 * Reserves an empty clip file under a free name and returns only its path: the descriptor is
 * closed at once, and removing the file is left to others.
 */
#include "features/livetv/player/live_clips.h"

#include "features/player/subtitle_sync.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vt::livetv {

tl::expected<QString, QString> createClipFile(double startSeconds) {
    const auto folder = player::syncFolder();
    if (!folder) return tl::unexpected(QStringLiteral("There is no private folder for the clips."));
    const QString base = *folder + "/vantrel-live-" + QString::number(::getpid()) + '-' +
                         QString::number(startSeconds, 'f', 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For process 4321 and start 12.34 the names tried are vantrel-live-4321-12.3.mkv, then
        // vantrel-live-4321-12.3-1.mkv.
        const QString path = base + (attempt ? '-' + QString::number(attempt) : QString()) + ".mkv";
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another try; other errors would repeat.
        if (errno != EEXIST) break;
    }
    return tl::unexpected(QStringLiteral("Couldn't make a file for the clip."));
}

} // namespace vt::livetv
