#pragma once
// The player's pure rules: the audio-language table, the wording of player errors, language
// matching, which addresses the player opens, skip segments from the core and from chapter
// names, the torrent line, the night-mode boost and the rounding of delays.

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace vt::player {

// The "alang" value for the "audioLanguage" setting.
QString alangFor(const QString& setting);

// The user-facing sentence for a media player's error text.
QString friendlyError(const QString& error);

// The subtitle-language comparison: codes and a few names reduced to one code each.
bool sameLanguage(const QString& a, const QString& b);

// A stream of more than zero and less than 120 seconds where the title is known to run far
// longer (a film of 90 minutes that ends after 40 s): a notice clip, never saved. A video with
// no runtime, or a short one (a trailer, a short film), is what it is.
bool isPlaceholder(qint64 durationUs, const QVariant& runtimeMinutes);

// Only http(s) addresses and absolute local paths are opened; mpv's own schemes (edl://,
// av://, memory://, fd://, …) never are.
bool playableAddress(const QString& url);

// A local torrent stream of the core.
bool isLocalTorrent(const QString& url);

// The download control: a web address, not a debrid cloud file, and not a local torrent stream,
// whose download would end with the player (the engine lets go of the torrent then).
bool canDownload(const QString& url, const QString& videoId);

// The torrent line for a "torrent.stats" answer; nothing when it isn't an object.
std::optional<QString> torrentLine(const QJsonValue& stats);

// Seconds rounded to tenths, halves away from zero.
double roundTenths(double seconds);

// 1.1659 while night mode is on and the audio is AC-3 or E-AC-3, else 1.
double boostFactor(bool nightMode, const QString& audioCodec);

struct Segment {
    QString type;
    qint64 startMs = 0;
    qint64 endMs = 0;
    // The last second no longer counts as inside.
    bool contains(qint64 positionMs) const {
        return startMs <= positionMs && positionMs < endMs - 1000;
    }
    bool operator==(const Segment&) const = default;
};

// The entries of a "skip.segments" reply that have numeric start and end.
QList<Segment> coreSegments(const QJsonValue& reply);

struct ChapterRead {
    double seconds = 0;
    QString title;
};

struct Chapter {
    qint64 startMs = 0;
    QString name;
    bool operator==(const Chapter&) const = default;
};

// At most this many chapters are read from a file.
constexpr int kMaxChapters = 64;

// The chapters menu's list; empty for fewer than two chapters.
QList<Chapter> chapterList(const QList<ChapterRead>& read);

// "intro", "recap" or "credits" for a chapter title, else nothing.
std::optional<QString> chapterType(const QString& title);

// One segment per named chapter longer than 5 s and shorter than 600 s.
QList<Segment> chapterSegments(const QList<ChapterRead>& read, qint64 durationMs);

} // namespace vt::player
