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
    Q_PROPERTY(QVariantList options READ options NOTIFY optionsChanged)
    // The same options as a keyed item model (role "entry"), changed row by row, so an option
    // keeps the focus while the dialog's state changes.
    Q_PROPERTY(QObject* optionList READ optionList CONSTANT)
    // The start: running, or the message of the one that failed.
    Q_PROPERTY(QString message READ message NOTIFY playChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY playChanged)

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
    void optionsChanged();
    void playChanged();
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
    // Each group notifies when its values differ from the ones it last told (nothing is told
    // at first, so the first telling tells them all and fills the option list). A dialog's
    // own groups are told by its override, which then calls this one.
    virtual void tell();

    streams::TitleEnv& env_;
    vt::lists::KeyedList optionList_;
    bool busy_ = false;
    qint64 playToken_ = 0;
    QString status_, message_;

  private:
    QVariantList optionsTold_, playTold_;
};

class EpisodeDialogModel : public PlayDialogModel {
    Q_OBJECT
    QML_ELEMENT
    // The episode, as the dialog was opened for it.
    Q_PROPERTY(QJsonObject item MEMBER item_ NOTIFY itemChanged)
    Q_PROPERTY(QJsonObject video MEMBER video_ NOTIFY itemChanged)
    Q_PROPERTY(QVariant runtimeMinutes MEMBER runtime_ NOTIFY itemChanged)
    Q_PROPERTY(bool fromContinue MEMBER fromContinue_ NOTIFY itemChanged)
    // The application state it follows.
    Q_PROPERTY(ProgressState progress READ progress WRITE setProgress NOTIFY stateChanged)
    Q_PROPERTY(bool hideSpoilers MEMBER hideSpoilers_ NOTIFY stateChanged)
    // The header.
    Q_PROPERTY(QString picture READ picture NOTIFY headerChanged)
    Q_PROPERTY(QString fallback READ fallback NOTIFY headerChanged)
    Q_PROPERTY(QString titleLine READ titleLine NOTIFY headerChanged)
    Q_PROPERTY(QString nameLine READ nameLine NOTIFY headerChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY headerChanged)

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

  signals:
    void itemChanged();
    void stateChanged();
    void headerChanged();

  protected:
    void tell() override;

  private:
    std::optional<WatchProgress> entry() const;
    bool upcoming() const;
    bool spoiler() const;

    QJsonObject item_, video_;
    QVariant runtime_;
    bool fromContinue_ = false;
    bool hideSpoilers_ = false;
    ProgressState progress_;
    QVariantList headerTold_;
};

class ContinueWatchingModel : public PlayDialogModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJsonObject entry READ entryJson WRITE setEntry NOTIFY entryChanged)
    // The header, and the title the entry is of.
    Q_PROPERTY(QString picture READ picture NOTIFY headerChanged)
    Q_PROPERTY(QString nameLine READ nameLine NOTIFY headerChanged)
    Q_PROPERTY(QString detailLine READ detailLine NOTIFY headerChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY headerChanged)
    Q_PROPERTY(QJsonObject title READ title NOTIFY headerChanged)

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

  signals:
    void entryChanged();
    void headerChanged();

  protected:
    void tell() override;

  private:
    bool series() const { return entry_.type() == QLatin1String("series"); }
    QVariant runtime() const;

    WatchProgress entry_;
    QVariantList headerTold_;
};

} // namespace vt::details
