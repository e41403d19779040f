#pragma once
// FolderList: what the folder picker shows, over QDir. Its rows, top to bottom: the confirm row
// (the caller's confirm text, "Use this folder", with the folder's path), "Up one level" (but at
// the file system's root), then the folder's own folders, sorted by name ignoring case, hidden
// ones left out. It opens in its start folder (see resolveStart()). OK on a folder enters it, on
// "Up one level" goes to the parent, on the confirm row answers the folder (chosen). Back goes back
// one step of the way the user came, which from a folder entered is one level up; at the start it
// leaves (left). After each move, focusRow names the row to focus: the folder just left when coming
// back, else the first folder.
//
// Its remote table (CouchKeys.remote.target) takes Back, and every command but the arrows and
// OK, so that nothing reaches the screen behind the picker.

#include "input/remote_table.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace vt::controls {

class FolderList : public QAbstractListModel, public input::RemoteTable {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(vt::input::RemoteTable)
    Q_PROPERTY(QString startFolder READ startFolder WRITE setStartFolder NOTIFY folderChanged)
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    // The folder as a local file address; set, the picker goes there.
    Q_PROPERTY(QUrl currentFolder READ currentFolder WRITE setCurrentFolder NOTIFY folderChanged)
    Q_PROPERTY(QString acceptLabel READ acceptLabel WRITE setAcceptLabel NOTIFY acceptLabelChanged)
    Q_PROPERTY(int focusRow READ focusRow NOTIFY folderChanged)
    // Why no folder is listed ("No folders in here."), or nothing.
    Q_PROPERTY(QString note READ note NOTIFY folderChanged)

  public:
    enum Role { KindRole = Qt::UserRole + 1, TitleRole, SubtitleRole, IconRole, PathRole };
    enum class Kind { use, up, folder };

    explicit FolderList(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString startFolder() const { return start_; }
    // Starts over in folder (resolved as above), with no way back but out.
    void setStartFolder(const QString& folder);
    QString folder() const { return folder_; }
    QUrl currentFolder() const { return QUrl::fromLocalFile(folder_); }
    void setCurrentFolder(const QUrl& url);
    QString acceptLabel() const { return acceptLabel_; }
    void setAcceptLabel(const QString& label);
    int focusRow() const { return focusRow_; }
    QString note() const { return note_; }
    Kind kind(int row) const;

    // OK on a row.
    Q_INVOKABLE void activate(int row);
    // Back: one step back, or out at the start. Always taken.
    Q_INVOKABLE bool back();

    bool remoteCommand(input::RemoteCommand command) override;

    // The folder to open for a requested start: the nearest existing folder at or above it
    // short of the file system's root (the root itself when asked for), else the user's home.
    static QString resolveStart(const QString& requested);

  signals:
    void folderChanged();
    void acceptLabelChanged();
    // The user chose the folder (a local file address).
    void chosen(const QUrl& folder);
    // Back at the start: the picker closes without an answer.
    void left();

  private:
    // Shows folder; the row named `focusOn` takes the focus when listed (else the first folder).
    void show(const QString& folder, const QString& focusOn);
    void enter(const QString& folder);
    int firstFolderRow() const;

    QString start_;
    QString folder_;
    QStringList names_;
    QStringList way_; // the folders the user came through, oldest first
    QString acceptLabel_;
    int focusRow_ = 0;
    QString note_;
};

} // namespace vt::controls
