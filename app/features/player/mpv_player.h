#pragma once
// MpvPlayer: the MediaPlayer on libmpv's asynchronous client API. mpv's wake-up callback only
// queues a drain onto the GUI thread, which empties the event queue without waiting; no call
// here ever blocks the GUI thread on mpv. The mpv handle is shared with the video surface's
// render thread (MpvHandle): whichever lets go last destroys it, so the render context is
// always freed before the handle it draws from. A load waits until the picture item has made
// its render context: mpv's video output needs one the moment the file starts.
//
// Threads: every member is used on the GUI thread only; handle_ is also read by the surface's
// renderer, which keeps its own reference.

#include "features/player/media_player.h"

#include <QObject>
#include <atomic>
#include <map>
#include <memory>

struct mpv_handle; // <mpv/client.h>

namespace vt::player {

struct MpvHandle; // mpv_core.h

// What differs between the players: the demuxer's buffer (64 MiB for films, 32 MiB for live
// channels, whose cache only needs to hold the read-ahead).
struct MpvOptions {
    qint64 demuxerBytes = 64 * 1024 * 1024;
};

class MpvPlayer final : public QObject, public MediaPlayer {
    Q_OBJECT
  public:
    // Fails with a plain sentence when libmpv can't start (LC_NUMERIC not "C", say).
    static tl::expected<std::unique_ptr<MpvPlayer>, QString> create(QObject* parent = nullptr);
    static tl::expected<std::unique_ptr<MpvPlayer>, QString> create(const MpvOptions& options,
                                                                    QObject* parent = nullptr);
    // The options every player is given before mpv starts (a bare libmpv measured against the
    // player takes the same ones).
    static void setOptions(mpv_handle* mpv, const MpvOptions& options = {});
    ~MpvPlayer() override;

    void setListener(Listener* listener) override { listener_ = listener; }
    void setProperty(const QString& name, const QString& value, Done done) override;
    void property(const QString& name, Got done) override;
    void open(const QString& url, const QMap<QString, QString>& headers,
              std::optional<qint64> startMs, Done done) override;
    void play() override;
    void pause() override;
    void toggle() override;
    void seek(qint64 ms) override;
    void setVolume(double volume) override;
    void selectSubtitle(const SubtitleChoice& choice) override;
    QList<Track> tracks() const override { return tracks_; }
    QObject* surfaceSource() override { return this; }
    void runCommand(const QStringList& args, Done done) override { command(args, std::move(done)); }

    std::shared_ptr<MpvHandle> handle() const { return handle_; }
    // A render context now exists on the handle (told by the picture item): a load held for
    // want of one goes out.
    void rendererReady();

  signals:
    // mpv restarted playback after a load or a seek (the next frame is at the new position).
    void playbackRestarted();

  private:
    explicit MpvPlayer(std::shared_ptr<MpvHandle> handle, QObject* parent);
    // A listener or a done callback may destroy this player (a session closing its screen):
    // whatever calls out checks alive_ before it touches the player again.
    void drain();
    void onEvent(const void* event);
    void onProperty(quint64 id, const void* property);
    void onEndFile(const void* endFile);
    void endOfFile();
    void command(const QStringList& args, Done done);
    quint64 pending(Done done);
    void finishOpen(tl::expected<void, QString> result);
    void setBuffering(bool buffering);
    void load(const QString& url, const QMap<QString, QString>& headers,
              std::optional<qint64> startMs);

    std::shared_ptr<MpvHandle> handle_;
    // Set false when the player is destroyed; a copy outlives it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Listener* listener_ = nullptr;
    std::atomic<bool> drainQueued_{false};
    quint64 nextReply_ = 1000;
    std::map<quint64, Done> done_;
    std::map<quint64, Got> got_;
    Done openDone_;
    // The load waiting for a render context (see rendererReady).
    std::function<void()> heldLoad_;
    // A player told "vid" "no" (the subtitle sync's decoder) has no picture to wait for.
    bool videoOff_ = false;
    QString lastError_;
    // The load in force, to start it again from the beginning.
    QString loadUrl_;
    QMap<QString, QString> loadHeaders_;
    std::optional<qint64> loadStartMs_;
    // The last position and duration of this load; an end well before the duration is a lost
    // stream, not the end of the video.
    qint64 positionUs_ = 0;
    qint64 durationUs_ = 0;
    static constexpr qint64 kEndSlackUs = 5'000'000;
    // A start this close to the end (or past it) plays nothing: the source starts over.
    static constexpr qint64 kPastEndUs = 1'000'000;
    QList<Track> tracks_;
    bool loaded_ = false;
    bool paused_ = false;
    bool buffering_ = true;
};

} // namespace vt::player
