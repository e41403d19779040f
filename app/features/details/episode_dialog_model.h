#pragma once
// The two play dialogs: one episode of a series (EpisodeDialogModel) and one entry of the
// continue-watching row (ContinueWatchingModel). Each lists its options, plays with the best
// source (the dialog stays open with the start's message when that fails), and sends the
// progress commands. QML closes the dialog on closeRequested().

#include "features/streams/title_env.h"
#include "lists/keyed_list.h"
#include "state/appstate.h"
#include "state/records/title.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vt::details {

// What both play dialogs share: busy, status and message around one best-stream start.
class PlayDialogModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    // The same options as a keyed item model (role "entry"), changed row by row, so an option
    // keeps the focus while the dialog's state changes.
    Q_PROPERTY(QObject* optionList READ optionList CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

  public:
    PlayDialogModel(streams::TitleEnv& env, QObject* parent);
    // A dialog closed (Back) while it finds a source stops that start.
    ~PlayDialogModel() override;
    QString message() const { return message_; }
    bool busy() const { return busy_; }
    // {id, icon, title, subtitle, primary, enabled, autofocus}
    virtual QVariantList options() const = 0;
    QObject* optionList() { return &optionList_; }
    Q_INVOKABLE virtual void choose(const QString& id) = 0;

  signals:
    void changed();
    void closeRequested();
    void chooseOtherRequested();

  protected:
    static QVariantMap option(const QString& id, const QString& icon, const QString& title,
                              const QString& subtitle, bool primary = false, bool enabled = true,
                              bool autofocus = false);
    void playNow(const QJsonObject& meta, const QString& videoId, const QString& label,
                 const QVariant& runtime);
    void markWatched(const QJsonObject& meta, const QString& videoId, const QString& label,
                     qint64 durationMs);
    // The progress line under the play option while a start runs, with how to cancel it.
    QString busyLine() const;

    streams::TitleEnv& env_;
    vt::lists::KeyedList optionList_;
    bool busy_ = false;
    qint64 playToken_ = 0;
    QString status_, message_;
};

class EpisodeDialogModel : public PlayDialogModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJsonObject item MEMBER item_ NOTIFY changed)
    Q_PROPERTY(QJsonObject video MEMBER video_ NOTIFY changed)
    Q_PROPERTY(QVariant runtimeMinutes MEMBER runtime_ NOTIFY changed)
    Q_PROPERTY(bool fromContinue MEMBER fromContinue_ NOTIFY changed)
    Q_PROPERTY(ProgressState progress READ progress WRITE setProgress NOTIFY changed)
    Q_PROPERTY(bool hideSpoilers MEMBER hideSpoilers_ NOTIFY changed)
    Q_PROPERTY(QString picture READ picture NOTIFY changed)
    Q_PROPERTY(QString fallback READ fallback NOTIFY changed)
    Q_PROPERTY(QString titleLine READ titleLine NOTIFY changed)
    Q_PROPERTY(QString nameLine READ nameLine NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)

  public:
    explicit EpisodeDialogModel(QObject* parent = nullptr);
    EpisodeDialogModel(streams::TitleEnv& env, QObject* parent = nullptr);

    void setItem(QJsonObject item, QJsonObject video, QVariant runtime, bool fromContinue);
    ProgressState progress() const { return progress_; }
    void setProgress(const ProgressState& progress);
    void setHideSpoilers(bool on);
    QString picture() const;
    QString fallback() const;
    QString titleLine() const;
    QString nameLine() const;
    double fraction() const;
    QVariantList options() const override;
    Q_INVOKABLE void choose(const QString& id) override;

  private:
    std::optional<WatchProgress> entry() const;
    bool upcoming() const;
    bool spoiler() const;

    QJsonObject item_, video_;
    QVariant runtime_;
    bool fromContinue_ = false;
    bool hideSpoilers_ = false;
    ProgressState progress_;
};

class ContinueWatchingModel : public PlayDialogModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJsonObject entry READ entryJson WRITE setEntry NOTIFY changed)
    Q_PROPERTY(QString picture READ picture NOTIFY changed)
    Q_PROPERTY(QString nameLine READ nameLine NOTIFY changed)
    Q_PROPERTY(QString detailLine READ detailLine NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QJsonObject title READ title NOTIFY changed)

  public:
    explicit ContinueWatchingModel(QObject* parent = nullptr);
    ContinueWatchingModel(streams::TitleEnv& env, QObject* parent = nullptr);

    QJsonObject entryJson() const { return entry_.json(); }
    void setEntry(const QJsonObject& entry);
    QJsonObject title() const;
    QString picture() const;
    QString nameLine() const;
    QString detailLine() const;
    double fraction() const { return entry_.fraction(); }
    QVariantList options() const override;
    Q_INVOKABLE void choose(const QString& id) override;

  private:
    bool series() const { return entry_.type() == QLatin1String("series"); }
    QVariant runtime() const;

    WatchProgress entry_;
};

} // namespace vt::details
