#pragma once
// AppState: the interface's copy of the core's state events that screens read through it:
// profiles, library, progress, the account service's state, the calendar, the user's settings
// and downloads. Each event replaces its value whole and notifies; an event of the wrong shape
// fails in its own reader and leaves that value as it was. Nothing here is changed locally:
// changes go to the core as commands (setSetting sends "player.set") and come back as the next
// event. A view model that follows another state subscribes to its event itself (the home
// rows, the add-ons, debrid, the update); its value gets a member here only once a screen
// reads it from here.

#include "bridge/json_read.h"
#include "state/records/episodes.h"
#include "state/records/profile.h"
#include "state/records/progress.h"
#include "state/records/title.h"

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

class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ProfilesState profiles READ profiles NOTIFY profilesChanged)
    Q_PROPERTY(QVariantList library READ libraryValue NOTIFY libraryChanged)
    Q_PROPERTY(ProgressState progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QJsonObject plenwick READ plenwick NOTIFY plenwickChanged)
    Q_PROPERTY(QJsonObject calendar READ calendar NOTIFY calendarChanged)
    Q_PROPERTY(QJsonObject playerSettings READ playerSettings NOTIFY playerSettingsChanged)
    Q_PROPERTY(QJsonArray downloads READ downloads NOTIFY downloadsChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY plenwickChanged)

  public:
    explicit AppState(CoreBridge& core, QObject* parent = nullptr);
    static AppState* instance();
    static AppState* create(QQmlEngine*, QJSEngine*);

    // Subscribes the values to their events; once, before the core starts.
    void listen();

    const ProfilesState& profiles() const { return profiles_; }
    const QList<MetaPreview>& library() const { return library_; }
    const ProgressState& progress() const { return progress_; }
    QJsonObject plenwick() const { return plenwick_; }
    QJsonObject calendar() const { return calendar_; }
    QJsonObject playerSettings() const { return playerSettings_; }
    QJsonArray downloads() const { return downloads_; }
    bool signedIn() const { return vt::json::isTrue(plenwick_.value("signedIn")); }

    QVariantList libraryValue() const { return toVariantList(library_); }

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
    void plenwickChanged();
    void calendarChanged();
    void playerSettingsChanged();
    void downloadsChanged();

  private:
    template <typename T, typename Reader>
    void feed(const char* event, T& field, void (AppState::*changed)(), Reader reader);

    CoreBridge& core_;
    bool listening_ = false;
    ProfilesState profiles_ = ProfilesState::initial();
    QList<MetaPreview> library_;
    ProgressState progress_;
    QJsonObject plenwick_;
    QJsonObject calendar_{{"loading", true}, {"seriesCount", 0}, {"episodes", QJsonArray()}};
    QJsonObject playerSettings_;
    QJsonArray downloads_;
};
