#pragma once
// EpisodePickerModel: "Choose an episode" of a series. It loads the show's episodes once
// ("series.meta", sure to contain the latest watched episode), preselects the episode to
// watch next and its season, and gives the rows of the selected season. The list scrolls to
// the target at a fixed row pitch.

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

class EpisodePickerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The show, and its name.
    Q_PROPERTY(QJsonObject item MEMBER item_ NOTIFY itemChanged)
    Q_PROPERTY(QString nameLine READ nameLine NOTIFY itemChanged)
    // The application state it follows.
    Q_PROPERTY(ProgressState progress READ progress WRITE setProgress NOTIFY appStateChanged)
    Q_PROPERTY(bool hideSpoilers MEMBER hideSpoilers_ NOTIFY appStateChanged)
    // "loading", "failed" or "loaded"
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    // The selected season's rows, the chips and where the episode to watch next is.
    Q_PROPERTY(QVariantList seasons READ seasons NOTIFY episodesChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY episodesChanged)
    // The same two lists as keyed item models (role "entry"), changed row by row: choosing a
    // season keeps its chip, and the focus on it.
    Q_PROPERTY(QObject* seasonList READ seasonList CONSTANT)
    Q_PROPERTY(QObject* rowList READ rowList CONSTANT)
    Q_PROPERTY(int targetIndex READ targetIndex NOTIFY episodesChanged)
    Q_PROPERTY(QString targetId READ targetId NOTIFY episodesChanged)

  public:
    static constexpr int kRowPitch = 76;
    static constexpr const char* kFailed =
        "Couldn't load this show's episodes. Try again in a moment.";

    explicit EpisodePickerModel(QObject* parent = nullptr);
    EpisodePickerModel(streams::TitleEnv& env, QObject* parent = nullptr);

    void setItem(const QJsonObject& item);
    Q_INVOKABLE void start();
    ProgressState progress() const { return progress_; }
    void setProgress(const ProgressState& progress);
    QString nameLine() const { return MetaPreview(item_).name(); }
    QString state() const;
    QVariantList seasons() const;
    QVariantList rows() const;
    QObject* seasonList() { return &seasonList_; }
    QObject* rowList() { return &rowList_; }
    // The target's index among the shown rows, -1 when it isn't shown.
    int targetIndex() const;
    QString targetId() const { return target_ ? target_->id() : QString(); }
    // Where the list starts: index × the row pitch when the index is above 0, within range.
    Q_INVOKABLE static double scrollFor(int index, double maxScroll);
    Q_INVOKABLE void selectSeason(qint64 season);
    Q_INVOKABLE void pick(const QString& videoId);

    void classBegin() override {}
    void componentComplete() override { start(); }

  signals:
    void itemChanged();
    void appStateChanged();
    void stateChanged();
    void episodesChanged();
    void picked(const QJsonObject& video);

  private:
    QList<Video> shownVideos() const;
    // Each group notifies when its values differ from the ones it last told (nothing is told
    // at first, so the first telling tells them all and fills the lists): the rows before the
    // state, so a dialog that scrolls on "loaded" finds them.
    void tell();

    streams::TitleEnv& env_;
    vt::lists::KeyedList seasonList_, rowList_;
    QJsonObject item_;
    ProgressState progress_;
    bool hideSpoilers_ = false;
    bool started_ = false;
    bool failed_ = false;
    std::optional<Meta> meta_;
    std::optional<Video> target_;
    std::optional<qint64> selectedSeason_;
    QVariantList episodesTold_, stateTold_;
};

} // namespace vt::details
