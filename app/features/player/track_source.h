#pragma once
// TrackSource: what the track choices (TrackChoices) take from the session they belong to, the
// film's PlaybackSession or the live player's subtitles: its player, its state and settings,
// the core and the overlay's few reactions to a choice.

#include "features/player/media_player.h"
#include "features/player/player_rules.h"
#include "features/player/subtitle_sync.h"
#include "frame/feature_env.h"

#include <QList>
#include <QMap>
#include <QString>
#include <memory>

namespace vt::player {

class TrackSource {
  public:
    virtual ~TrackSource() = default;

    // The player: null before it is made and once the session closed; player() makes it.
    virtual MediaPlayer* media() const = 0;
    virtual MediaPlayer& player() = 0;
    virtual bool isOpen() const = 0;
    // False once the session is gone; a reply checks it before anything else.
    virtual const std::shared_ptr<bool>& alive() const = 0;
    virtual const FeatureEnv& env() const = 0;
    // The automatic sync's seams; without a decoder maker there is no sync.
    virtual SyncEnv syncEnv() const = 0;
    // A user setting as the host last had it; fallback when missing or of another type.
    QString settingText(const QString& key, const QString& fallback) const {
        const QJsonValue v = env().host.setting(key);
        return v.isString() ? v.toString() : fallback;
    }
    bool settingBool(const QString& key, bool fallback) const {
        const QJsonValue v = env().host.setting(key);
        return v.isBool() ? v.toBool() : fallback;
    }

    // The title whose subtitle language the core remembers; empty when none is (live TV).
    virtual QString rememberedTitle() const = 0;
    virtual qint64 positionUs() const = 0;
    virtual qint64 durationUs() const = 0;
    virtual const QList<Chapter>& chapters() const = 0;
    virtual QString url() const = 0;
    virtual const QMap<QString, QString>& headers() const = 0;

    // What the overlay does around a choice: the controls show again, a chosen menu row closes
    // its menu, a note shows (busy: with a spinner, until the next).
    virtual void pokeControls() = 0;
    virtual void menuChosen() = 0;
    virtual void showNote(const QString& text, bool busy = false) = 0;
    // The track choices changed: the views read them again.
    virtual void notifyAll() = 0;
};

} // namespace vt::player
