#pragma once
// DownloadsModel: the downloads page. It shows the "downloads" state as it arrives, one keyed
// row per item, with the summary line above; every action is one command whose outcome shows
// in the next "downloads" event. The folder for the summary is asked ("downloads.folder")
// whenever the list is drawn anew, one request at a time: a redraw while one is out asks
// once more when it returns, and the last answer stays shown meanwhile.
//
// QML roles of rows (a KeyedList): key (the download's id) and entry {title, status, alarm,
// bar, fraction, thumb, actions: [{name, label, icon, primary}]}.

#include "features/downloads/folder_picker.h"
#include "features/streams/title_env.h"
#include "lists/keyed_list.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace vt::downloads {

class DownloadsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY summaryChanged)
    Q_PROPERTY(vt::lists::KeyedList* rows READ rows CONSTANT)

  public:
    static constexpr const char* kAcceptLabel = "Save downloads here";

    explicit DownloadsModel(QObject* parent = nullptr);
    DownloadsModel(streams::TitleEnv& env, FolderPicker& picker, QObject* parent = nullptr);

    // Listens to the "downloads" state and draws the list; once.
    Q_INVOKABLE void start();

    QString summary() const;
    bool empty() const { return items_.isEmpty(); }
    lists::KeyedList* rows() { return &rows_; }

    // One row's button: "play", "show", "pause", "resume", "retry" or "remove".
    Q_INVOKABLE void act(const QString& id, const QString& action);
    Q_INVOKABLE void chooseFolder();

  signals:
    void summaryChanged();

  private:
    void redraw(const QJsonValue& downloads);
    void askFolder();
    std::optional<QJsonObject> item(const QString& id) const;
    // The buttons' steps.
    void play(const QJsonObject& item);
    void show(const QJsonObject& item);
    void pause(const QJsonObject& item);
    void resume(const QJsonObject& item);
    void retry(const QJsonObject& item);
    void remove(const QJsonObject& item);

    streams::TitleEnv& env_;
    std::unique_ptr<FolderPicker> ownPicker_; // the dialog's, when QML made the page
    FolderPicker* picker_;
    struct Drawn {
        QJsonObject item;
        QVariantMap data;
    };
    QJsonArray items_;
    QHash<QString, Drawn> drawn_; // by id: the item and the row data made from it
    std::optional<QString> folder_;
    bool folderAsked_ = false; // a "downloads.folder" request is out
    bool folderAgain_ = false; // the list was drawn again meanwhile
    lists::KeyedList rows_;
    bool started_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::downloads
