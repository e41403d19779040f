#pragma once
// PcDownloadsModel: the PC games install queue. It splits the state's jobs into Downloading
// (running), Queued (queued and paused) and Completed (every other status), each in the
// state's order, and words each job's status line and buttons. Every action is one command to
// the core, sent without waiting; the next state shows what it did. "Try again" asks again for
// the job's action alone: the core drops the game's finished job itself, and a clear sent
// beside it could run after the new request and drop the new job.
//
// QML: PcDownloadsModel { } then empty, canClear, rows (KeyedList: {kind: "heading", title} or
// {kind: "job", store, id, title, storeName, art, statusLine, failed, error, open, share,
// buttons: [{key, title, icon}], first}); act(store, id, key), clearAll(), openGame(store, id).
// Cancel on a running or paused job asks first (cancelRequested); cancel(store, id) answers yes.
// A job's error is a plain sentence; a running job that has stood still reads stalled.

#include "features/pcgames/pc_data.h"
#include "frame/feature_env.h"
#include "lists/keyed_list.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::pcgames {

class PcGamesStore;

class PcDownloadsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(bool canClear READ canClear NOTIFY changed)
    Q_PROPERTY(vt::lists::KeyedList* rows READ rows CONSTANT)

  public:
    explicit PcDownloadsModel(QObject* parent = nullptr);
    explicit PcDownloadsModel(FeatureEnv& env, QObject* parent = nullptr);

    bool empty() const { return data_->downloads().isEmpty(); }
    bool canClear() const;
    lists::KeyedList* rows() { return &rows_; }

    // A row's button: "pause", "resume", "cancel", "remove", "retry"; the job is found by its
    // store, game and the button's key.
    Q_INVOKABLE void act(const QString& store, const QString& id, const QString& key);
    Q_INVOKABLE void clearAll();
    Q_INVOKABLE void openGame(const QString& store, const QString& id);
    Q_INVOKABLE void cancel(const QString& store, const QString& id);

    // "Installing  ·  42.5%  ·  1.2 GB  ·  11.8 MB/s  ·  ETA 00:04:10", "Queued · installing";
    // a stalled running job's starts "Installing · stalled, no progress for a minute".
    static QString statusLine(const PcDownload& job, bool stalled = false);

  signals:
    void changed();
    void cancelRequested(const QString& store, const QString& id, const QString& title,
                         const QString& body, const QString& keep, const QString& confirm);

  private:
    void rebuild();

    FeatureEnv& env_;
    PcGamesStore& store_;
    std::shared_ptr<const PcData> data_;
    lists::KeyedList rows_;
};

} // namespace vt::pcgames
