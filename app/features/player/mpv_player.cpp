#include "features/player/mpv_player.h"

#include "features/player/mpv_core.h"
#include "features/player/redact.h"

#include <QByteArray>
#include <QMetaObject>
#include <QStringList>
#include <charconv>
#include <clocale>
#include <cstring>
#include <vector>

namespace vt::player {
namespace {

enum Observed : quint64 {
    kPosition = 1,
    kDuration,
    kBuffer,
    kPause,
    kPausedForCache,
    kVolume,
    kTrackList,
    kAid,
    kSid,
};

struct Observation {
    Observed id;
    const char* name;
    mpv_format format;
};

// What the player follows; the current-track ids come as text.
constexpr Observation kObserved[] = {
    {kPosition, "time-pos", MPV_FORMAT_DOUBLE},
    {kDuration, "duration", MPV_FORMAT_DOUBLE},
    {kBuffer, "demuxer-cache-time", MPV_FORMAT_DOUBLE},
    {kPause, "pause", MPV_FORMAT_FLAG},
    {kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG},
    {kVolume, "volume", MPV_FORMAT_DOUBLE},
    {kTrackList, "track-list", MPV_FORMAT_NODE},
    {kAid, "aid", MPV_FORMAT_STRING},
    {kSid, "sid", MPV_FORMAT_STRING},
};

// Options given before initialisation. No outside configuration, scripts, downloaders or key
// bindings: an add-on's address never starts anything beyond playback.
constexpr std::pair<const char*, const char*> kOptions[] = {
    {"title", "Vantrel"},
    {"vo", "libmpv"},
    {"hwdec", "no"},
    {"idle", "yes"},
    {"keep-open", "no"},
    // mpv would otherwise hand a frame over early and hold the scene graph's render thread
    // inside the render call until the frame's time; the GUI thread, waiting to sync the next
    // frame, stalls with it. With no offset the frame comes when it is due.
    {"video-timing-offset", "0"},
    // A connection that goes quiet ends the load after this many seconds instead of a minute.
    {"network-timeout", "6"},
    // Warnings and errors reach the program's log; the errors also name a failed load.
    {"msg-level", "all=warn"},
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"osc", "no"},
    {"terminal", "no"},
};

constexpr const char* kProtocols = "udp,rtp,tcp,tls,data,file,http,https,crypto";

// Seconds with three decimals, whatever the process locale says.
std::string seconds(qint64 ms) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(ms) / 1000.0,
                                   std::chars_format::fixed, 3);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

QString nodeText(const mpv_node& node) {
    switch (node.format) {
    case MPV_FORMAT_STRING:
        return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_INT64:
        return QString::number(node.u.int64);
    case MPV_FORMAT_FLAG:
        return node.u.flag ? QStringLiteral("yes") : QStringLiteral("no");
    case MPV_FORMAT_DOUBLE:
        return QString::number(node.u.double_);
    default:
        return {};
    }
}

QList<Track> readTracks(const mpv_node& list) {
    QList<Track> tracks;
    if (list.format != MPV_FORMAT_NODE_ARRAY) return tracks;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node& entry = list.u.list->values[i];
        if (entry.format != MPV_FORMAT_NODE_MAP) continue;
        Track track;
        for (int k = 0; k < entry.u.list->num; ++k) {
            const char* key = entry.u.list->keys[k];
            const mpv_node& value = entry.u.list->values[k];
            const QString text = nodeText(value);
            if (!std::strcmp(key, "id"))
                track.id = text;
            else if (!std::strcmp(key, "type"))
                track.type = text;
            else if (!std::strcmp(key, "lang"))
                track.lang = text;
            else if (!std::strcmp(key, "title"))
                track.title = text;
            else if (!std::strcmp(key, "codec"))
                track.codec = text;
            else if (!std::strcmp(key, "external"))
                track.external = text == "yes";
            else if (!std::strcmp(key, "external-filename"))
                track.externalFilename = text;
            else if (!std::strcmp(key, "selected"))
                track.selected = text == "yes";
        }
        tracks.push_back(track);
    }
    return tracks;
}

tl::expected<void, QString> outcome(int error) {
    if (error >= 0) return {};
    return tl::unexpected(QString::fromUtf8(mpv_api()->error_string(error)));
}

} // namespace

tl::expected<std::unique_ptr<MpvPlayer>, QString> MpvPlayer::create(QObject* parent) {
    return create(MpvOptions{}, parent);
}

tl::expected<std::unique_ptr<MpvPlayer>, QString> MpvPlayer::create(const MpvOptions& options,
                                                                    QObject* parent) {
    // libmpv refuses to start under any other numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    if (!mpv_api()) return tl::unexpected(QStringLiteral("The video player library is missing."));
    mpv_handle* mpv = mpv_api()->create();
    if (!mpv) return tl::unexpected(QStringLiteral("The video player couldn't start."));
    auto handle = std::make_shared<MpvHandle>(mpv);
    setOptions(mpv, options);
    if (mpv_api()->initialize(mpv) < 0)
        return tl::unexpected(QStringLiteral("The video player couldn't start."));
    mpv_api()->request_log_messages(mpv, "warn");
    for (const Observation& o : kObserved)
        mpv_api()->observe_property(mpv, o.id, o.name, o.format);
    return std::unique_ptr<MpvPlayer>(new MpvPlayer(std::move(handle), parent));
}

void MpvPlayer::setOptions(mpv_handle* mpv, const MpvOptions& given) {
    for (const auto& [name, value] : kOptions)
        mpv_api()->set_option_string(mpv, name, value);
    const QByteArray bytes = QByteArray::number(given.demuxerBytes);
    mpv_api()->set_option_string(mpv, "demuxer-max-bytes", bytes.constData());
    mpv_api()->set_option_string(mpv, "demuxer-max-back-bytes", bytes.constData());
    // Test-only: the tests run without a sound device.
    if (const QByteArray ao = qgetenv("VANTREL_TEST_AO"); !ao.isEmpty())
        mpv_api()->set_option_string(mpv, "ao", ao.constData());
    // A key-value option: a node map keeps the commas of the list inside its one value.
    char key[] = "protocol_whitelist";
    char* keys[] = {key};
    mpv_node value{};
    value.format = MPV_FORMAT_STRING;
    value.u.string = const_cast<char*>(kProtocols);
    mpv_node_list map{1, &value, keys};
    mpv_node options{};
    options.format = MPV_FORMAT_NODE_MAP;
    options.u.list = &map;
    mpv_api()->set_option(mpv, "demuxer-lavf-o", MPV_FORMAT_NODE, &options);
    // A server that went away is retried once, a second later, not for seconds on end: the
    // stream then ends and the player says the source was lost.
    char delayKey[] = "reconnect_delay_max";
    char* delayKeys[] = {delayKey};
    mpv_node delay{};
    delay.format = MPV_FORMAT_STRING;
    delay.u.string = const_cast<char*>("1");
    mpv_node_list delayMap{1, &delay, delayKeys};
    mpv_node streamOptions{};
    streamOptions.format = MPV_FORMAT_NODE_MAP;
    streamOptions.u.list = &delayMap;
    mpv_api()->set_option(mpv, "stream-lavf-o", MPV_FORMAT_NODE, &streamOptions);
}

MpvPlayer::MpvPlayer(std::shared_ptr<MpvHandle> handle, QObject* parent)
    : QObject(parent), handle_(std::move(handle)) {
    mpv_api()->set_wakeup_callback(
        handle_->mpv,
        [](void* self) {
            auto* player = static_cast<MpvPlayer*>(self);
            if (player->drainQueued_.exchange(true)) return;
            QMetaObject::invokeMethod(player, &MpvPlayer::drain, Qt::QueuedConnection);
        },
        this);
}

MpvPlayer::~MpvPlayer() {
    *alive_ = false;
    // The renderer may hold the handle a little longer: no callback may reach this object.
    mpv_api()->set_wakeup_callback(handle_->mpv, nullptr, nullptr);
    const char* stop[] = {"stop", nullptr};
    mpv_api()->command_async(handle_->mpv, 0, stop);
}

void MpvPlayer::drain() {
    drainQueued_ = false;
    const auto alive = alive_;
    while (*alive) {
        mpv_event* event = mpv_api()->wait_event(handle_->mpv, 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        onEvent(event);
    }
}

void MpvPlayer::onEvent(const void* raw) {
    const auto* event = static_cast<const mpv_event*>(raw);
    switch (event->event_id) {
    case MPV_EVENT_PROPERTY_CHANGE:
        onProperty(event->reply_userdata, event->data);
        break;
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_COMMAND_REPLY:
        if (auto it = done_.find(event->reply_userdata); it != done_.end()) {
            Done done = std::move(it->second);
            done_.erase(it);
            if (done) done(outcome(event->error));
        }
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        if (auto it = got_.find(event->reply_userdata); it != got_.end()) {
            Got got = std::move(it->second);
            got_.erase(it);
            const auto* property = static_cast<const mpv_event_property*>(event->data);
            if (event->error < 0)
                got(tl::unexpected(outcome(event->error).error()));
            else if (property->format == MPV_FORMAT_STRING)
                got(QString::fromUtf8(*static_cast<char**>(property->data)));
            else
                got(tl::unexpected(QStringLiteral("property unavailable")));
        }
        break;
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* message = static_cast<const mpv_event_log_message*>(event->data);
        // Provider addresses carry the user's name and password in their path or query.
        const QString line = redactSecrets(QString::fromUtf8(message->text).trimmed());
        qWarning("mpv: [%s] %s: %s", message->prefix, message->level, qPrintable(line));
        // A sound device that won't open is no fault of the stream: the picture plays on.
        const QLatin1String prefix(message->prefix);
        if (message->log_level <= MPV_LOG_LEVEL_ERROR &&
            (prefix == QLatin1String("ao") || prefix.startsWith(QLatin1String("ao/")) ||
             line.contains(QLatin1String("audio device")))) {
            if (listener_) listener_->soundMissing();
            break;
        }
        // Every error line of this load: the stream layer names the HTTP status.
        if (message->log_level <= MPV_LOG_LEVEL_ERROR)
            lastError_ = lastError_.isEmpty() ? line : lastError_ + "; " + line;
        break;
    }
    case MPV_EVENT_FILE_LOADED: {
        loaded_ = true;
        const auto alive = alive_;
        if (listener_) listener_->playingChanged(!paused_);
        if (*alive) finishOpen({});
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART: {
        const auto alive = alive_;
        setBuffering(false);
        if (*alive) emit playbackRestarted();
        break;
    }
    case MPV_EVENT_END_FILE:
        onEndFile(event->data);
        break;
    default:
        break;
    }
}

void MpvPlayer::onProperty(quint64 id, const void* raw) {
    const auto* property = static_cast<const mpv_event_property*>(raw);
    if (!listener_) return;
    const bool none = property->format == MPV_FORMAT_NONE || !property->data;
    auto real = [&] { return none ? 0.0 : *static_cast<double*>(property->data); };
    auto flag = [&] { return !none && *static_cast<int*>(property->data) != 0; };
    switch (static_cast<Observed>(id)) {
    // When a file ends, both become unavailable: the last ones stay (the last picture stays
    // too, under the error view or until the screen goes).
    case kPosition:
        if (none) break;
        positionUs_ = static_cast<qint64>(real() * 1e6);
        listener_->positionChanged(positionUs_);
        break;
    case kDuration:
        if (none) break;
        durationUs_ = static_cast<qint64>(real() * 1e6);
        listener_->durationChanged(durationUs_);
        break;
    case kBuffer:
        listener_->bufferChanged(static_cast<qint64>(real() * 1e6));
        break;
    case kPause:
        paused_ = flag();
        if (loaded_) listener_->playingChanged(!paused_);
        break;
    case kPausedForCache:
        if (loaded_) setBuffering(flag());
        break;
    case kVolume:
        if (!none) listener_->volumeChanged(real());
        break;
    case kTrackList:
        tracks_ = none ? QList<Track>() : readTracks(*static_cast<mpv_node*>(property->data));
        listener_->tracksChanged(tracks_);
        break;
    case kAid:
    case kSid:
        listener_->currentTrackChanged();
        break;
    }
}

void MpvPlayer::onEndFile(const void* raw) {
    const auto* end = static_cast<const mpv_event_end_file*>(raw);
    loaded_ = false;
    // mpv ends a file with an error when its sound device failed, though the picture played to
    // its end: that is an end like any other.
    if (end->reason == MPV_END_FILE_REASON_EOF ||
        (end->reason == MPV_END_FILE_REASON_ERROR && end->error == MPV_ERROR_AO_INIT_FAILED)) {
        endOfFile();
    } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
        durationUs_ = positionUs_ = 0;
        QString error = lastError_.isEmpty()
                            ? QString::fromUtf8(mpv_api()->error_string(end->error))
                            : lastError_ + " (" + mpv_api()->error_string(end->error) + ")";
        lastError_.clear();
        qWarning("player: %s", qPrintable(error));
        const auto alive = alive_;
        finishOpen(tl::unexpected(error));
        if (*alive && listener_) listener_->failed(error);
    }
}

void MpvPlayer::endOfFile() {
    const qint64 durationUs = std::exchange(durationUs_, 0);
    const qint64 positionUs = std::exchange(positionUs_, 0);
    // A start past the end of this source (a position saved from another one): from the
    // beginning instead. Such a load may end before its duration is told.
    if (loadStartMs_ && *loadStartMs_ > 0 &&
        (durationUs == 0 || *loadStartMs_ * 1000 >= durationUs - kPastEndUs)) {
        lastError_.clear();
        load(loadUrl_, loadHeaders_, std::nullopt);
        return;
    }
    // mpv ends a stream whose server went away as if it had played to its end.
    if (durationUs > 0 && positionUs < durationUs - kEndSlackUs) {
        const QString error = lastError_.isEmpty() ? QStringLiteral("the stream ended early")
                                                   : lastError_ + " (the stream ended early)";
        lastError_.clear();
        qWarning("player: %s at %lld of %lld ms", qPrintable(error), positionUs / 1000,
                 durationUs / 1000);
        if (listener_) listener_->failed(error);
        return;
    }
    if (listener_) listener_->completed();
}

void MpvPlayer::finishOpen(tl::expected<void, QString> result) {
    if (Done done = std::exchange(openDone_, nullptr)) done(std::move(result));
}

void MpvPlayer::setBuffering(bool buffering) {
    if (buffering_ == buffering) return;
    buffering_ = buffering;
    if (listener_) listener_->bufferingChanged(buffering);
}

quint64 MpvPlayer::pending(Done done) {
    const quint64 id = nextReply_++;
    done_[id] = std::move(done);
    return id;
}

void MpvPlayer::setProperty(const QString& name, const QString& value, Done done) {
    if (name == QLatin1String("vid")) videoOff_ = value == QLatin1String("no");
    const QByteArray n = name.toUtf8(), v = value.toUtf8();
    const char* text = v.constData();
    const quint64 id = pending(std::move(done));
    if (int error = mpv_api()->set_property_async(handle_->mpv, id, n.constData(),
                                                  MPV_FORMAT_STRING, &text);
        error < 0) {
        Done failed = std::move(done_[id]);
        done_.erase(id);
        if (failed) failed(outcome(error));
    }
}

void MpvPlayer::property(const QString& name, Got done) {
    const quint64 id = nextReply_++;
    got_[id] = std::move(done);
    if (int error = mpv_api()->get_property_async(handle_->mpv, id, name.toUtf8().constData(),
                                                  MPV_FORMAT_STRING);
        error < 0) {
        Got failed = std::move(got_[id]);
        got_.erase(id);
        failed(tl::unexpected(outcome(error).error()));
    }
}

void MpvPlayer::command(const QStringList& args, Done done) {
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(a.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& b : bytes)
        argv.push_back(b.constData());
    argv.push_back(nullptr);
    const quint64 id = pending(std::move(done));
    if (int error = mpv_api()->command_async(handle_->mpv, id, argv.data()); error < 0) {
        Done failed = std::move(done_[id]);
        done_.erase(id);
        if (failed) failed(outcome(error));
    }
}

void MpvPlayer::open(const QString& url, const QMap<QString, QString>& headers,
                     std::optional<qint64> startMs, Done done) {
    const auto alive = alive_;
    finishOpen(tl::unexpected(QStringLiteral("replaced by another open")));
    if (!*alive) return;
    openDone_ = std::move(done);
    lastError_.clear();
    setBuffering(true);
    if (!*alive) return;
    durationUs_ = positionUs_ = 0;
    heldLoad_ = [this, url, headers, startMs] { load(url, headers, startMs); };
    rendererReady();
}

void MpvPlayer::rendererReady() {
    if (heldLoad_ && (videoOff_ || handle_->renderers.load() > 0))
        std::exchange(heldLoad_, nullptr)();
}

void MpvPlayer::load(const QString& url, const QMap<QString, QString>& headers,
                     std::optional<qint64> startMs) {
    loadUrl_ = url;
    loadHeaders_ = headers;
    loadStartMs_ = startMs;
    // The headers as a list of "Name: value" texts: a comma inside a value stays in it.
    std::vector<QByteArray> lines;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        lines.push_back((it.key() + ": " + it.value()).toUtf8());
    std::vector<mpv_node> values(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        values[i].format = MPV_FORMAT_STRING;
        values[i].u.string = const_cast<char*>(lines[i].constData());
    }
    mpv_node_list list{static_cast<int>(values.size()), values.data(), nullptr};
    mpv_node array{};
    array.format = MPV_FORMAT_NODE_ARRAY;
    array.u.list = &list;
    // Set before loadfile on the same queue, so the request carries them.
    mpv_api()->set_property_async(handle_->mpv, 0, "http-header-fields", MPV_FORMAT_NODE, &array);

    QStringList args{"loadfile", url, "replace"};
    if (startMs) args << QString::fromStdString("start=" + seconds(*startMs));
    command(args, [this](tl::expected<void, QString> sent) {
        if (!sent) finishOpen(std::move(sent));
    });
}

void MpvPlayer::play() {
    setProperty("pause", "no", nullptr);
}
void MpvPlayer::pause() {
    setProperty("pause", "yes", nullptr);
}
void MpvPlayer::toggle() {
    command({"cycle", "pause"}, nullptr);
}
void MpvPlayer::seek(qint64 ms) {
    command({"seek", QString::fromStdString(seconds(ms)), "absolute"}, nullptr);
}
void MpvPlayer::setVolume(double volume) {
    double v = volume;
    mpv_api()->set_property_async(handle_->mpv, 0, "volume", MPV_FORMAT_DOUBLE, &v);
}
void MpvPlayer::selectSubtitle(const SubtitleChoice& choice) {
    if (!choice.url.isEmpty()) {
        command({"sub-add", choice.url, "select", choice.title, choice.lang}, nullptr);
    } else {
        setProperty("sid", choice.id, nullptr);
    }
}

} // namespace vt::player
