#pragma once
// The automatic subtitle sync: stretches of the video's audio decoded by a hidden libmpv player
// into 16 kHz mono WAV files, handed with the subtitle's address to the core's
// "subsync.align", which answers the delay and speed that line the subtitle up with the speech.
//
// The WAV files are made in the user's private run-time folder ($XDG_RUNTIME_DIR/vantrel, else
// "vantrel-<uid>" in the temporary folder, 0700), created exclusively, so no other user can
// plant or read them; the core deletes each after reading it, a rejected one is deleted here.

#include "features/player/media_player.h"
#include "frame/feature_env.h"

#include <QJsonValue>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <tl/expected.hpp>

namespace vt::player {

using MakePlayer = std::function<std::unique_ptr<MediaPlayer>()>;

struct SyncEnv {
    vt::CoreLink& core;
    vt::InputClock& clock;
    MakePlayer makeDecoder;
};

struct DecodeRequest {
    QString url;
    QString alang;
    std::optional<double> start, end; // seconds
    QMap<QString, QString> headers;
    int minSeconds = 1;
};

// The private folder of the WAV files; nothing when none can be had safely.
std::optional<QString> syncFolder();
// A new, empty, exclusively created WAV file "vantrel-subsync-<pid>-<n>.wav" in it.
tl::expected<QString, QString> createSyncFile();

// Decodes the audio into a new WAV file; its path, or nothing when no usable audio came out.
void decodeAudioToWav(SyncEnv env, DecodeRequest request,
                      std::function<void(std::optional<QString>)> done);

struct SyncRequest {
    QString url;
    QMap<QString, QString> headers;
    QString alang;
    double durationS = 0;
    double positionS = 0;
    QString subtitleUrl;
};

// One or two stretches, then "subsync.align"; its reply, or the sentence that stopped it.
void autoSyncSubtitles(SyncEnv env, SyncRequest request,
                       std::function<void(tl::expected<QJsonValue, QString>)> done);

} // namespace vt::player
