/*
 * Turns chosen positions of a video into short audio files and sends the usable ones to the core
 * in a single call. For each position a file is created, a player is configured one property at a
 * time, and the source is opened. End of file, a failure and the time limit all lead to
 * finishDecode, which answers with a path or with nothing. A shared countdown then waits for the
 * last stretch. The steps run as callbacks, so their state lives in shared pointers rather than on
 * the stack.
 */
#include "features/player/subtitle_sync.h"
#include "vantrel_names.h"

#include "features/player/player_view.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vt::player {

namespace {

// 16000 samples a second of 2 bytes each on one channel, matching the audio options set in
// decodeAudioToWav.
constexpr qint64 kBytesPerSecond = 32000;

// A folder that is ours alone: made 0700, refused when it is a link, not a folder or someone
// else's.
bool ownPrivateFolder(const QByteArray& dir) {
    // A folder that already exists isn't refused yet; the checks below decide whether it will do.
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat doesn't follow a link, so a link to a folder fails the S_ISDIR test, where stat would
    // have accepted it.
    if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // An own folder that others can reach, such as one with mode 0755, is narrowed to 0700, and
    // refused if that fails.
    return (st.st_mode & 077) == 0 || ::chmod(dir.constData(), 0700) == 0;
}

// A relative path counts as unset, since it would depend on the working directory.
std::optional<QByteArray> envDir(const char* name) {
    const QByteArray v = qgetenv(name);
    if (v.isEmpty() || v[0] != '/') return std::nullopt;
    return v;
}

// Waits for the hidden player's end of file or failure.
class DecodeRun final : public MediaPlayer::Listener {
  public:
    std::function<void()> finished;
    void positionChanged(qint64) override {}
    void durationChanged(qint64) override {}
    void bufferChanged(qint64) override {}
    void playingChanged(bool) override {}
    void bufferingChanged(bool) override {}
    void volumeChanged(double) override {}
    void tracksChanged(const QList<Track>&) override {}
    void currentTrackChanged() override {}
    void completed() override { finish(); }
    void failed(const QString&) override { finish(); }
    void finish() {
        // Emptied before the call, so a failure after the end of file, or the reverse, reports
        // nothing more.
        if (auto f = std::exchange(finished, nullptr)) f();
    }
};

// Fixed notation with three decimals: 90.5 becomes "90.500", and a large value never turns into an
// exponent.
QString seconds(double s) {
    return QString::number(s, 'f', 3);
}

// The state of one decode. It is held by whichever step is pending: first the callback of a
// property write, then the limit timer. The listener and the open callback hold only weak
// pointers, because the decode owns the player and a strong one could form a cycle.
struct Decode {
    // Carries references to the core and the clock, so both must outlive the decode.
    SyncEnv env;
    DecodeRequest request;
    QString path;
    std::unique_ptr<MediaPlayer> player;
    DecodeRun run;
    int timer = 0;
    std::function<void(std::optional<QString>)> done;
    QList<std::pair<QString, QString>> properties;
};

// mpv's pcm output writes the extensible WAV header; plain readers know only the PCM tag, which
// says the same for 16-bit mono. The fmt chunk keeps its length, so the data stays in place.
void plainPcmTag(QFile& file) {
    if (!file.open(QIODevice::ReadWrite)) return;
    const QByteArray head = file.read(24);
    const bool extensible = head.size() == 24 && head.startsWith("RIFF") &&
                            head.mid(8, 8) == "WAVEfmt " && head.at(20) == char(0xFE) &&
                            head.at(21) == char(0xFF);
    // The tag is little-endian at bytes 20 and 21, so FE FF becomes 01 00. The explicit length is
    // needed because the second byte is zero and would otherwise end the string.
    if (extensible && file.seek(20)) file.write(QByteArray("\x01\x00", 2));
    file.close();
}

void finishDecode(const std::shared_ptr<Decode>& d) {
    // An empty done marks a decode that has already ended, so whichever of the timer, the listener
    // and the open comes second does nothing.
    if (!d->done) return;
    if (d->timer) d->env.clock.cancelTimer(d->timer);
    d->timer = 0;
    // Detached first, so that nothing the player reports while it is being destroyed reaches the
    // listener.
    if (d->player) d->player->setListener(nullptr);
    d->player.reset(); // the WAV header is complete once the player is gone
    auto done = std::exchange(d->done, nullptr);
    QFile file(d->path);
    // Judged by size alone, whatever ended the decode: with minSeconds at 30 the file needs 30 *
    // 32000 = 960000 bytes. A decode cut off by the time limit therefore still counts if it got
    // that far.
    if (file.exists() && file.size() >= d->request.minSeconds * kBytesPerSecond) {
        plainPcmTag(file);
        done(d->path);
        return;
    }
    file.remove();
    done(std::nullopt);
}

// The player's own callbacks can't dispose it: the end waits for the next turn of the loop.
void finishSoon(const std::shared_ptr<Decode>& d) {
    std::weak_ptr<Decode> weak = d;
    d->env.clock.startTimer(0, false, [weak] {
        if (auto d = weak.lock()) finishDecode(d);
    });
}

void openDecode(const std::shared_ptr<Decode>& d) {
    if (!d->done || !d->player) return;
    std::weak_ptr<Decode> weak = d;
    d->run.finished = [weak] {
        if (auto d = weak.lock()) finishSoon(d);
    };
    d->player->setListener(&d->run);
    // 180 seconds for a decode with a set end, 20 for one without.
    const int limitMs = d->request.end ? 180'000 : 20'000;
    // The timer holds the decode until it ends one way or the other.
    d->timer = d->env.clock.startTimer(limitMs, false, [d] {
        // Cleared first, so finishDecode doesn't cancel the timer whose callback is running.
        d->timer = 0;
        finishDecode(d);
    });
    // The start is an option of the decoder (set with the others), not the open's: an open's
    // start that ends before the duration is told reads as a start past the end, and the
    // player opens the source again from its beginning, which would decode the wrong stretch.
    d->player->open(d->request.url, d->request.headers, std::nullopt,
                    [weak](tl::expected<void, QString> opened) {
                        // A successful open needs no action here: the listener or the timer
                        // reports the end.
                        auto d = weak.lock();
                        if (d && !opened) finishSoon(d);
                    });
}

// Writes the properties one at a time and opens the source only after the last write has been
// answered, since the options must be in place by then. The result of a write isn't looked at, so
// a refused option doesn't stop the chain.
void configureDecode(const std::shared_ptr<Decode>& d, int step) {
    if (!d->done || !d->player) return;
    if (step == d->properties.size()) {
        openDecode(d);
        return;
    }
    d->player->setProperty(
        d->properties[step].first, d->properties[step].second,
        [d, step](tl::expected<void, QString>) { configureDecode(d, step + 1); });
}

} // namespace

std::optional<QString> syncFolder() {
    if (auto runtime = envDir("XDG_RUNTIME_DIR")) {
        const QByteArray dir = *runtime + "/vantrel";
        if (ownPrivateFolder(dir)) return QString::fromLocal8Bit(dir);
    }
    // Also reached when the folder under XDG_RUNTIME_DIR was refused. The user id is in the name
    // because users commonly share the temporary folder.
    const QByteArray tmp = envDir("TMPDIR").value_or(QByteArray("/tmp"));
    const QByteArray dir = tmp + "/vantrel-" + QByteArray::number(::geteuid());
    if (ownPrivateFolder(dir)) return QString::fromLocal8Bit(dir);
    return std::nullopt;
}

tl::expected<QString, QString> createSyncFile() {
    static std::atomic<int> counter{0};
    const auto folder = syncFolder();
    if (!folder) return tl::unexpected(QStringLiteral("There is no private folder for the audio."));
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id keeps processes apart and the counter keeps calls within one process
        // apart; a leftover file with the same name just costs one attempt.
        const QString path = *folder + "/vantrel-subsync-" + QString::number(::getpid()) + '-' +
                             QString::number(++counter) + ".wav";
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another number; an error such as a full disk would come back
        // each time.
        if (errno != EEXIST) break;
    }
    return tl::unexpected(QStringLiteral("Couldn't make a file for the audio."));
}

// May call done before returning, when the file or the player can't be had, so the caller must
// have its own state ready first.
void decodeAudioToWav(SyncEnv env, DecodeRequest request,
                      std::function<void(std::optional<QString>)> done) {
    auto made = createSyncFile();
    std::unique_ptr<MediaPlayer> player = env.makeDecoder ? env.makeDecoder() : nullptr;
    if (!made || !player) {
        // When only the player is missing, the empty file is already there and has to go.
        if (made) QFile::remove(*made);
        done(std::nullopt);
        return;
    }
    auto d = std::make_shared<Decode>(
        Decode{env, std::move(request), *made, std::move(player), {}, 0, std::move(done), {}});
    // The channel, rate and format entries fix the bytes per second that finishDecode counts with;
    // changing one means changing kBytesPerSecond and the tag rewrite too.
    d->properties = {{"title", "Vantrel subtitle sync"},
                     {"demuxer-max-bytes", "33554432"},
                     {"msg-level", "all=error"},
                     {"vid", "no"},
                     {"sid", "no"},
                     {"sub-auto", "no"},
                     {"ao", "pcm"},
                     {"ao-pcm-file", d->path},
                     {"ao-pcm-waveheader", "yes"},
                     {"audio-channels", "mono"},
                     {"audio-samplerate", "16000"},
                     {"audio-format", "s16"},
                     {"untimed", "yes"},
                     {"alang", d->request.alang},
                     {"end", d->request.end ? seconds(*d->request.end) : QStringLiteral("no")},
                     {"volume", "100"}};
    if (d->request.start) d->properties.push_back({"start", seconds(*d->request.start)});
    configureDecode(d, 0);
}

// Starts the decodes of all stretches without waiting between them, and makes the core call from
// the callback of whichever ends last.
void autoSyncSubtitles(SyncEnv env, SyncRequest request,
                       std::function<void(tl::expected<QJsonValue, QString>)> done) {
    const auto starts = syncStarts(request.durationS, request.positionS);
    if (!starts) {
        done(tl::unexpected(starts.error()));
        return;
    }
    struct Gather {
        QList<double> starts;
        QList<std::optional<QString>> paths;
        int left = 0;
    };
    auto gather = std::make_shared<Gather>();
    gather->starts = *starts;
    // One slot for each start, so the stretches stay in order whichever decode ends first.
    gather->paths = QList<std::optional<QString>>(starts->size());
    // Set to the full count before any decode starts: a decode can fail at once, and a count
    // raised inside the loop would reach zero too early.
    gather->left = static_cast<int>(starts->size());
    auto finish = [env, gather, subtitle = request.subtitleUrl, done]() {
        QJsonArray stretches;
        // Failed stretches are skipped, so one usable file is enough for the call. Starts are
        // rounded to milliseconds, the precision the decoder was given.
        for (int i = 0; i < gather->starts.size(); ++i)
            if (gather->paths[i])
                stretches.push_back(
                    QJsonObject{{"start", std::round(gather->starts[i] * 1000) / 1000},
                                {"path", *gather->paths[i]}});
        if (stretches.isEmpty()) {
            done(tl::unexpected(QStringLiteral("Couldn't read the video's audio to sync with.")));
            return;
        }
        env.core.call(names::cmd::subsync_align,
                      {{"subtitleUrl", subtitle}, {"stretches", stretches}}, done);
    };
    for (int i = 0; i < starts->size(); ++i) {
        const double start = (*starts)[i];
        // A stretch spans 150 seconds, for example 600 to 750, and is kept from about 30 decoded
        // seconds up, which allows for one cut short by the end of the video.
        DecodeRequest stretch{request.url, request.alang, start, start + 150, request.headers, 30};
        decodeAudioToWav(env, stretch, [gather, i, finish](std::optional<QString> path) {
            gather->paths[i] = path;
            if (--gather->left == 0) finish();
        });
    }
}

} // namespace vt::player
