#pragma once
// LiveTvScreenModel: the live tab. With no live TV source it asks for the welcome view; else
// it keeps the chosen group (five built-in groups, then the provider's), the search words and
// the 4-hour guide window, and gives the group rows, the header's texts, the summary, the last
// error, the message shown when no channel is shown, and the guide for the shown channels (a
// new one for every new group or search; a moved window keeps its rows and starts its
// programmes afresh, so the grid's row delegates stay). A 60 s clock moves the now-line and
// reloads today's hockey games every other minute, as does every new channel list.
//
// QML: LiveTvScreenModel { } then start(); welcome, groupRows ([{key, label, count, icon,
// chosen}]), chooseGroup(key), query, earlier(), now(), later(), refresh(), summary, error,
// refreshLabel, refreshEnabled, message, guide (a LiveGuideModel or null), from (the window's
// start).

#include "features/livetv/live_tv.h"
#include "frame/feature_env.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::livetv {

class LiveGuideModel;

class LiveTvScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // No source yet: the welcome view instead of the tab.
    Q_PROPERTY(bool welcome READ welcome NOTIFY welcomeChanged)
    // The groups, their counts and the chosen one.
    Q_PROPERTY(QVariantList groupRows READ groupRows NOTIFY groupsChanged)
    Q_PROPERTY(QString group READ group NOTIFY groupsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QDateTime from READ from NOTIFY windowChanged)
    // The header's lines and the Refresh button, and the line shown when no channel is.
    Q_PROPERTY(QString summary READ summary NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(QString refreshLabel READ refreshLabel NOTIFY statusChanged)
    Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY statusChanged)
    Q_PROPERTY(QString message READ message NOTIFY statusChanged)
    Q_PROPERTY(vt::livetv::LiveGuideModel* guide READ guide NOTIFY guideChanged)

  public:
    explicit LiveTvScreenModel(QObject* parent = nullptr);
    explicit LiveTvScreenModel(FeatureEnv& env, QObject* parent = nullptr);
    ~LiveTvScreenModel() override;

    // The built-in groups' keys: U+0000 and a word, so no provider group can take one.
    static QString builtIn(const char* word);
    // The channels whose name says Flo Hockey, by the game time at the end of the name
    // (untimed ones last).
    static ChannelList floHockeyGames(const ChannelList& channels);
    // The window's start for a time: the half hour it is in, less 30 minutes.
    static QDateTime windowStart(const QDateTime& time);

    // Opening: the hockey list, the channel list (then "Favorites" once when there are
    // favourites) and the clock. Once.
    Q_INVOKABLE void start();

    bool welcome() const;
    QVariantList groupRows() const;
    QString group() const { return group_; }
    QString query() const { return query_; }
    void setQuery(const QString& text);
    Q_INVOKABLE void chooseGroup(const QString& key);
    Q_INVOKABLE void earlier();
    Q_INVOKABLE void now();
    Q_INVOKABLE void later();
    Q_INVOKABLE void refresh();
    QString summary() const;
    QString error() const;
    QString refreshLabel() const;
    bool refreshEnabled() const;
    QString message() const;
    LiveGuideModel* guide() const { return guide_; }
    QDateTime from() const { return from_; }
    QDateTime to() const { return from_.addSecs(14400); }
    ChannelList shown() const { return shown_; }
    QStringList hockeyIds() const { return hockeyIds_; }

  signals:
    void welcomeChanged();
    void groupsChanged();
    void queryChanged();
    void windowChanged();
    void statusChanged();
    void guideChanged();

  private:
    void loadHockey();
    void rebuild();
    ChannelList computeShown();
    QString identity() const;
    // Each group notifies when its values differ from the ones it last told.
    void tell();

    FeatureEnv& env_;
    LiveTv& tv_;
    QString group_;
    QString query_;
    QDateTime from_;
    QStringList hockeyIds_;
    int ticks_ = 0;
    int clock_ = 0;
    bool started_ = false;
    ChannelList shown_;
    QString guideIdentity_;
    QPointer<LiveGuideModel> guide_;
    mutable std::shared_ptr<const ChannelList> floFrom_;
    mutable qsizetype floCount_ = 0;
    QVariantList welcomeTold_, groupsTold_, queryTold_, windowTold_, statusTold_;
};

} // namespace vt::livetv
