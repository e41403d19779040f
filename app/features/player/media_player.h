#pragma once
// MediaPlayer: what a player screen needs of a media player. Every operation returns at once;
// results and the player's own changes come back later on the GUI thread, through the
// Listener, never re-entrantly from inside a call. The libmpv implementation is MpvPlayer;
// tests drive FakeMediaPlayer.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <tl/expected.hpp>

class QObject;

namespace vt::player {

// Every member has its initialiser, so a track written with its first fields only is complete.
struct Track {
    QString id{};   // mpv's track id, as text
    QString type{}; // "audio", "video" or "sub"
    QString lang{};
    QString title{};
    QString codec{};
    bool external = false;
    QString externalFilename{}; // for an external track: where it was loaded from
    bool selected = false;
};

// A subtitle track to select: an existing one by id, or one loaded from a file.
struct SubtitleChoice {
    QString id; // "no" switches subtitles off
    QString url;
    QString lang;
    QString title;
};

class MediaPlayer {
  public:
    using Done = std::function<void(tl::expected<void, QString>)>;
    using Got = std::function<void(tl::expected<QString, QString>)>;

    // The player's streams; times in microseconds.
    class Listener {
      public:
        virtual ~Listener() = default;
        virtual void positionChanged(qint64 us) = 0;
        virtual void durationChanged(qint64 us) = 0;
        virtual void bufferChanged(qint64 us) = 0;
        virtual void playingChanged(bool playing) = 0;
        virtual void bufferingChanged(bool buffering) = 0;
        virtual void volumeChanged(double volume) = 0;
        virtual void tracksChanged(const QList<Track>& tracks) = 0;
        virtual void currentTrackChanged() = 0;
        virtual void completed() = 0;
        virtual void failed(const QString& error) = 0;
        // No sound device could be opened: the picture plays on without sound.
        virtual void soundMissing() {}
    };

    virtual ~MediaPlayer() = default;
    // Events go to this listener from now on (nullptr: nowhere).
    virtual void setListener(Listener* listener) = 0;

    virtual void setProperty(const QString& name, const QString& value, Done done) = 0;
    virtual void property(const QString& name, Got done) = 0;
    // Completes once the media is loaded, or with the failure that stopped it.
    virtual void open(const QString& url, const QMap<QString, QString>& headers,
                      std::optional<qint64> startMs, Done done) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void toggle() = 0;
    virtual void seek(qint64 ms) = 0;
    virtual void setVolume(double volume) = 0;
    virtual void selectSubtitle(const SubtitleChoice& choice) = 0;
    virtual QList<Track> tracks() const = 0;
    // One of the player's own commands ("dump-cache" with its arguments); a player without
    // such commands refuses.
    virtual void runCommand(const QStringList& args, Done done) {
        Q_UNUSED(args);
        if (done) done(tl::unexpected(QStringLiteral("This player has no such command.")));
    }

    // What a video surface draws from (the MpvPlayer itself), or nullptr.
    virtual QObject* surfaceSource() = 0;
};

} // namespace vt::player
