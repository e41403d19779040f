#pragma once
// AppState: the interface's copy of the core's 16 state events. Each event replaces its
// value whole and notifies; an event of the wrong shape fails in its own reader and leaves
// that value as it was. Nothing here is changed locally: changes go to the core as commands
// (setSetting sends "player.set") and come back as the next event.

#include "addon.h"
#include "episodes.h"
#include "home_row.h"
#include "json_read.h"
#include "profile.h"
#include "progress.h"
#include "title.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class CoreBridge;

class ProfilesState {
    Q_GADGET
    QML_VALUE_TYPE(profilesState)
    Q_PROPERTY(QVariantList list READ listValue CONSTANT)
    Q_PROPERTY(Profile current READ current CONSTANT)
  public:
    QList<Profile> list;
    Profile currentProfile;
    Profile current() const { return currentProfile; }
    QVariantList listValue() const { return toVariantList(list); }
    static Read<ProfilesState> read(const QJsonValue& value);
    static ProfilesState initial();
};

class ProgressState {
    Q_GADGET
    QML_VALUE_TYPE(progressState)
    Q_PROPERTY(QVariantList all READ allValue CONSTANT)
    Q_PROPERTY(QVariantList continueWatching READ continueValue CONSTANT)
  public:
    QList<WatchProgress> all;
    QList<WatchProgress> continueWatching;
    QVariantList allValue() const { return toVariantList(all); }
    QVariantList continueValue() const { return toVariantList(continueWatching); }
    std::optional<WatchProgress> forVideo(const QString& videoId) const;
    std::optional<WatchProgress> latestFor(const QString& metaId) const;
    Q_INVOKABLE QVariant forVideoValue(const QString& videoId) const;
    Q_INVOKABLE QVariant latestForValue(const QString& metaId) const;
    static Read<ProgressState> read(const QJsonValue& value);
};

class AmbientSettings {
    Q_GADGET
    QML_VALUE_TYPE(ambientSettings)
    Q_PROPERTY(bool enabled MEMBER enabled CONSTANT)
    Q_PROPERTY(qint64 timeoutMinutes MEMBER timeoutMinutes CONSTANT)
    Q_PROPERTY(QList<qint64> options MEMBER options CONSTANT)
  public:
    bool enabled = true;
    qint64 timeoutMinutes = 5;
    QList<qint64> options{1, 2, 5, 10, 15, 30};
    static Read<AmbientSettings> read(const QJsonValue& value);
};

class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ProfilesState profiles READ profiles NOTIFY profilesChanged)
    Q_PROPERTY(QVariantList library READ libraryValue NOTIFY libraryChanged)
    Q_PROPERTY(ProgressState progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QVariantList addons READ addonsValue NOTIFY addonsChanged)
    Q_PROPERTY(QVariantList home READ homeValue NOTIFY homeChanged)
    Q_PROPERTY(QVariantList upcoming READ upcomingValue NOTIFY upcomingChanged)
    Q_PROPERTY(QJsonObject plenwick READ plenwick NOTIFY plenwickChanged)
    Q_PROPERTY(QJsonObject stremio READ stremio NOTIFY stremioChanged)
    Q_PROPERTY(QJsonObject update READ update NOTIFY updateChanged)
    Q_PROPERTY(QJsonArray debrid READ debrid NOTIFY debridChanged)
    Q_PROPERTY(AmbientSettings ambient READ ambient NOTIFY ambientChanged)
    Q_PROPERTY(QJsonObject calendar READ calendar NOTIFY calendarChanged)
    Q_PROPERTY(QJsonObject playerSettings READ playerSettings NOTIFY playerSettingsChanged)
    Q_PROPERTY(QJsonObject trakt READ trakt NOTIFY traktChanged)
    Q_PROPERTY(QJsonObject simkl READ simkl NOTIFY simklChanged)
    Q_PROPERTY(QJsonArray downloads READ downloads NOTIFY downloadsChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY plenwickChanged)

  public:
    explicit AppState(CoreBridge& core, QObject* parent = nullptr);
    static AppState* instance();
    static AppState* create(QQmlEngine*, QJSEngine*);

    // Subscribes the 16 values to their events; once, before the core starts.
    void listen();

    const ProfilesState& profiles() const { return profiles_; }
    const QList<MetaPreview>& library() const { return library_; }
    const ProgressState& progress() const { return progress_; }
    const QList<InstalledAddon>& addons() const { return addons_; }
    const QList<HomeRow>& home() const { return home_; }
    const QList<UpcomingEpisode>& upcoming() const { return upcoming_; }
    QJsonObject plenwick() const { return plenwick_; }
    QJsonObject stremio() const { return stremio_; }
    QJsonObject update() const { return update_; }
    QJsonArray debrid() const { return debrid_; }
    AmbientSettings ambient() const { return ambient_; }
    QJsonObject calendar() const { return calendar_; }
    QJsonObject playerSettings() const { return playerSettings_; }
    QJsonObject trakt() const { return trakt_; }
    QJsonObject simkl() const { return simkl_; }
    QJsonArray downloads() const { return downloads_; }
    bool signedIn() const { return vt::json::isTrue(plenwick_.value("signedIn")); }

    QVariantList libraryValue() const { return toVariantList(library_); }
    QVariantList addonsValue() const { return toVariantList(addons_); }
    QVariantList homeValue() const { return toVariantList(home_); }
    QVariantList upcomingValue() const { return toVariantList(upcoming_); }

    // One user setting from playerSettings, of the fallback's kind; numbers convert between
    // integer and real, any other mismatch gives the fallback.
    Q_INVOKABLE QString settingText(const QString& key, const QString& fallback) const;
    Q_INVOKABLE bool settingBool(const QString& key, bool fallback) const;
    Q_INVOKABLE double settingReal(const QString& key, double fallback) const;
    Q_INVOKABLE qint64 settingInt(const QString& key, qint64 fallback) const;
    Q_INVOKABLE QJsonValue settingAny(const QString& key, const QJsonValue& fallback) const;
    Q_INVOKABLE void setSetting(const QString& key, const QJsonValue& value);

  signals:
    void profilesChanged();
    void libraryChanged();
    void progressChanged();
    void addonsChanged();
    void homeChanged();
    void upcomingChanged();
    void plenwickChanged();
    void stremioChanged();
    void updateChanged();
    void debridChanged();
    void ambientChanged();
    void calendarChanged();
    void playerSettingsChanged();
    void traktChanged();
    void simklChanged();
    void downloadsChanged();

  private:
    template <typename T, typename Reader>
    void feed(const char* event, T& field, void (AppState::*changed)(), Reader reader);

    CoreBridge& core_;
    bool listening_ = false;
    ProfilesState profiles_ = ProfilesState::initial();
    QList<MetaPreview> library_;
    ProgressState progress_;
    QList<InstalledAddon> addons_;
    QList<HomeRow> home_;
    QList<UpcomingEpisode> upcoming_;
    QJsonObject plenwick_, stremio_, update_;
    QJsonArray debrid_;
    AmbientSettings ambient_;
    QJsonObject calendar_{{"loading", true}, {"seriesCount", 0}, {"episodes", QJsonArray()}};
    QJsonObject playerSettings_, trakt_, simkl_;
    QJsonArray downloads_;
};
