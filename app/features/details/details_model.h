#pragma once
// DetailsModel: the page of one film or series. It loads the title once ("ratings",
// "meta.find", then "runtime.minutes"), follows the progress and library states it is given,
// and turns them into what the page shows: the heading, pills, the action row, and for a
// series its seasons and episode cards. Play starts the best stream (or, with "autoplay"
// off, opens the stream list); a result that arrives after the page left is dropped, and the
// player or the stream list opens only while the page's route is on top.

#include "features/streams/play_starter.h"
#include "features/streams/title_env.h"
#include "lists/keyed_list.h"
#include "state/appstate.h"
#include "state/records/title.h"

#include <QJsonObject>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace vt::details {

class DetailsModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The route's fields, set before the page starts.
    Q_PROPERTY(QString type MEMBER type_ NOTIFY routeChanged)
    Q_PROPERTY(QString titleId MEMBER id_ NOTIFY routeChanged)
    Q_PROPERTY(QJsonObject preview MEMBER preview_ NOTIFY routeChanged)
    Q_PROPERTY(qint64 routeSeq MEMBER routeSeq_ NOTIFY routeChanged)
    // The application state the page follows.
    Q_PROPERTY(ProgressState progress READ progress WRITE setProgress NOTIFY stateChanged)
    Q_PROPERTY(QVariantList library READ library WRITE setLibrary NOTIFY stateChanged)
    Q_PROPERTY(bool autoplay READ autoplay WRITE setAutoplay NOTIFY stateChanged)
    Q_PROPERTY(bool hideSpoilers READ hideSpoilers WRITE setHideSpoilers NOTIFY stateChanged)
    // What the load found: still loading, a series, barred on a kids profile.
    Q_PROPERTY(bool loading READ loading NOTIFY loadChanged)
    Q_PROPERTY(bool isSeries READ isSeries NOTIFY loadChanged)
    Q_PROPERTY(bool kidsBlocked READ kidsBlocked NOTIFY loadChanged)
    // The heading and its pictures.
    Q_PROPERTY(QJsonObject item READ item NOTIFY titleChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY titleChanged)
    Q_PROPERTY(QString logoUrl READ logoUrl NOTIFY titleChanged)
    Q_PROPERTY(QString backdrop READ backdrop NOTIFY titleChanged)
    // The facts under the heading.
    Q_PROPERTY(QVariantList pills READ pills NOTIFY aboutChanged)
    Q_PROPERTY(QString genresLine READ genresLine NOTIFY aboutChanged)
    Q_PROPERTY(QString description READ description NOTIFY aboutChanged)
    Q_PROPERTY(QString castLine READ castLine NOTIFY aboutChanged)
    Q_PROPERTY(QVariant runtimeMinutes READ runtimeMinutes NOTIFY aboutChanged)
    // The Play button and the start it runs.
    Q_PROPERTY(bool busy READ busy NOTIFY playChanged)
    Q_PROPERTY(QString mainLabel READ mainLabel NOTIFY playChanged)
    Q_PROPERTY(bool mainEnabled READ mainEnabled NOTIFY playChanged)
    Q_PROPERTY(bool showSources READ showSources NOTIFY playChanged)
    // The action row's other buttons.
    Q_PROPERTY(bool showTrailer READ showTrailer NOTIFY actionsChanged)
    Q_PROPERTY(bool inLibrary READ inLibrary NOTIFY actionsChanged)
    // The episode section. episodeSection: "episodes" (cards), "loading" ("Loading
    // episodes…") or "" (no section).
    Q_PROPERTY(QString episodeSection READ episodeSection NOTIFY episodesChanged)
    Q_PROPERTY(QVariantList seasons READ seasons NOTIFY episodesChanged)
    Q_PROPERTY(QVariantList episodes READ episodes NOTIFY episodesChanged)
    // The same three lists as keyed item models (role "entry"): an update changes only the
    // rows that differ, so the cards, and the focus on one, stay.
    Q_PROPERTY(QObject* episodeList READ episodeList CONSTANT)
    Q_PROPERTY(QObject* seasonList READ seasonList CONSTANT)
    Q_PROPERTY(QObject* pillList READ pillList CONSTANT)

  public:
    static constexpr const char* kKidsNotice =
        "This title isn't rated for kids, so it can't be played on this profile.";

    explicit DetailsModel(QObject* parent = nullptr);
    DetailsModel(streams::TitleEnv& env, QObject* parent = nullptr);

    void setRoute(QString type, QString id, QJsonObject preview, qint64 routeSeq);
    // Loads the title; once.
    Q_INVOKABLE void start();

    ProgressState progress() const { return progress_; }
    void setProgress(const ProgressState& progress);
    QVariantList library() const { return library_; }
    void setLibrary(const QVariantList& library);
    bool autoplay() const { return autoplay_; }
    void setAutoplay(bool on);
    bool hideSpoilers() const { return hideSpoilers_; }
    void setHideSpoilers(bool on);

    bool loading() const { return loading_; }
    bool busy() const { return busy_; }
    QJsonObject item() const;
    QString heading() const;
    QString logoUrl() const;
    QString backdrop() const;
    QVariantList pills() const;
    QString genresLine() const;
    QString description() const;
    QString castLine() const;
    bool kidsBlocked() const { return meta_ && meta_->kidsBlocked(); }
    bool isSeries() const;
    QString mainLabel() const;
    bool mainEnabled() const;
    bool showSources() const;
    bool showTrailer() const { return meta_ && !meta_->trailers().isEmpty(); }
    bool inLibrary() const;
    QVariant runtimeMinutes() const;
    QString episodeSection() const;
    QVariantList seasons() const;
    QVariantList episodes() const;
    QObject* episodeList() { return &episodeList_; }
    QObject* seasonList() { return &seasonList_; }
    QObject* pillList() { return &pillList_; }

    Q_INVOKABLE void playMain();
    // Back while Play finds a source on the page on top: the start is stopped and the page
    // stays as it was; false when there is none to stop.
    Q_INVOKABLE bool stopPlay();
    Q_INVOKABLE void openSources();
    Q_INVOKABLE void toggleLibrary();
    Q_INVOKABLE void openTrailer();
    Q_INVOKABLE void selectSeason(qint64 season);
    Q_INVOKABLE void openEpisode(const QString& videoId);

    void classBegin() override {}
    void componentComplete() override { start(); }

  signals:
    void routeChanged();
    void stateChanged();
    void loadChanged();
    void titleChanged();
    void aboutChanged();
    void playChanged();
    void actionsChanged();
    void episodesChanged();
    void trailerRequested(const QString& trailerId, const QString& name);
    void episodeRequested(const QJsonObject& item, const QJsonObject& video,
                          const QVariant& runtimeMinutes);

  private:
    struct Target {
        QString videoId, label;
    };
    MetaPreview shown() const;
    std::optional<WatchProgress> latest() const;
    std::optional<WatchProgress> resume() const;
    std::optional<Video> next() const;
    void play(const QString& videoId, const QString& label);
    void chooseSeason();
    // What each group shows now.
    struct Told {
        QVariantList load, title, about, play, actions, episodes;
    };
    Told current() const;
    // Each group notifies when its values differ from the ones it last told, so a progress
    // update leaves the heading alone and a start's status line leaves the episode cards.
    void tell();

    streams::TitleEnv& env_;
    vt::lists::KeyedList episodeList_, seasonList_, pillList_;
    QString type_, id_;
    QJsonObject preview_;
    qint64 routeSeq_ = -1;
    ProgressState progress_;
    QVariantList library_;
    bool autoplay_ = true;
    bool hideSpoilers_ = false;

    bool started_ = false;
    bool loading_ = true;
    bool busy_ = false;
    qint64 playToken_ = 0;
    QString status_;
    std::optional<Meta> meta_;
    std::optional<qint64> runtimeMinutes_;
    std::optional<qint64> selectedSeason_;
    QList<QJsonObject> ratings_;
    Told told_;
};

} // namespace vt::details
