#pragma once
// TrackChoices: what plays and how it sounds. The audio and subtitle tracks (the remembered
// subtitle, the add-ons' subtitles), the speed, the chapters, the automatic subtitle sync, the
// delays, the volume and night mode; and the player's menus: their rows, built here, and what
// a chosen row does. Made by the session it belongs to (its TrackSource), whose life it
// shares: the film's PlaybackSession uses all of it, the live player its subtitle tracks.

#include "features/player/media_player.h"
#include "features/player/property_notifier.h"
#include "features/player/track_source.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace vt::player {

class TrackChoices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The track choices belong to a session.")
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(QString boostText READ boostText NOTIFY boostTextChanged)
    Q_PROPERTY(double subDelay READ subDelay NOTIFY subDelayChanged)
    Q_PROPERTY(double audioDelay READ audioDelay NOTIFY audioDelayChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(double playbackRate READ playbackRate NOTIFY playbackRateChanged)
    Q_PROPERTY(QString speedButton READ speedButton NOTIFY speedButtonChanged)
    Q_PROPERTY(QVariantList audioChoices READ audioChoices NOTIFY audioChoicesChanged)
    Q_PROPERTY(QVariantList subtitleChoices READ subtitleChoices NOTIFY subtitleChoicesChanged)
    Q_PROPERTY(QVariantList addonChoices READ addonChoices NOTIFY addonChoicesChanged)
    Q_PROPERTY(QVariantList speedChoices READ speedChoices NOTIFY speedChoicesChanged)
    Q_PROPERTY(QVariantList chapterChoices READ chapterChoices NOTIFY chapterChoicesChanged)

  public:
    TrackChoices(TrackSource& source, QObject* parent);

    // The menus. A row: {kind: "choice"|"divider"|"header", label, detail, checked, …} with
    // what choosing it needs (id, speed, index or addon); the chapters' mark is a triangle.
    Q_INVOKABLE QVariantList menuRows(const QString& slot) const;
    Q_INVOKABLE QString menuMark(const QString& slot) const;
    // A menu's row was chosen: the menu closes and the choice is made.
    Q_INVOKABLE void choose(const QString& slot, const QVariantMap& row);

    Q_INVOKABLE void chooseAudio(const QString& id);
    Q_INVOKABLE void chooseSubtitle(const QString& id);
    Q_INVOKABLE void chooseAddon(int index);
    Q_INVOKABLE void chooseChapter(int index);
    Q_INVOKABLE void setRate(double rate);
    Q_INVOKABLE void toggleNightMode();
    Q_INVOKABLE void setSubDelay(double seconds);
    Q_INVOKABLE void setAudioDelay(double seconds);
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE bool canAutoSync() const { return addonSubtitleUrl_ && !syncing_; }
    Q_INVOKABLE void autoSync();
    int chapterIndex() const;
    QList<Track> trackChoices(const QString& type) const;
    bool hasSubtitles() const;

    // What the session tells the track choices.
    void applyRememberedSubtitle();
    void pickAddonSubtitle(const QJsonObject& entry, bool remember = true);
    void readAudioCodec();
    void applyNightMode(std::function<void()> done = nullptr);
    void subtitlesListed(const QJsonArray& list);
    void playerVolume(double volume);

    double volume() const { return volume_; }
    // The level the player itself plays at: the volume with night mode's lift, 0 to 200.
    double playerLevel() const;
    QString boostText() const;
    double subDelay() const { return subDelay_; }
    double audioDelay() const { return audioDelay_; }
    bool syncing() const { return syncing_; }
    double playbackRate() const { return playbackRate_; }
    QString speedButton() const;
    QString audioCodec() const { return audioCodec_.value_or(QString()); }
    QVariantList audioChoices() const;
    QVariantList subtitleChoices() const;
    QVariantList addonChoices() const;
    QVariantList speedChoices() const;
    QVariantList chapterChoices() const;

    PropertyNotifier& notifier() { return notifier_; }
    const PropertyNotifier::Group& positionGroup() const { return positionGroup_; }

  signals:
    void volumeChanged();
    void boostTextChanged();
    void subDelayChanged();
    void audioDelayChanged();
    void syncingChanged();
    void playbackRateChanged();
    void speedButtonChanged();
    void audioChoicesChanged();
    void subtitleChoicesChanged();
    void addonChoicesChanged();
    void speedChoicesChanged();
    void chapterChoicesChanged();

  private:
    void restartAudio();
    void pickedRemembered(const QString& language);
    void rememberLanguage(const QString& language);
    double boost() const;

    TrackSource& s_;
    PropertyNotifier notifier_;
    PropertyNotifier::Group positionGroup_;

    QJsonArray addonSubtitles_;
    bool subtitlesLoaded_ = false;
    std::optional<QString> addonSubtitleUrl_;
    bool rememberedApplied_ = false;
    double volume_ = 100;
    double subDelay_ = 0;
    double audioDelay_ = 0;
    double playbackRate_ = 1.0;
    bool syncing_ = false;
    std::optional<bool> nightApplied_;
    std::optional<QString> audioCodec_;
};

} // namespace vt::player
