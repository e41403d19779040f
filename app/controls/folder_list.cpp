/*
 * Presents one directory as a flat list model: one or two fixed rows, then its subfolders.
 * Entering, going up, going back and starting over all end in show(), which rereads the disk,
 * rebuilds the rows and picks the focus row; the caller then emits folderChanged, as show() does
 * not. way_ is the stack behind Back: enter() and the up row push the folder being left, back()
 * pops it, and setStartFolder() clears it.
 */
#include "controls/folder_list.h"

#include <QDir>
#include <QFileInfo>

namespace vt::controls {
namespace {

using input::RemoteCommand;

// The arrows and OK are the commands remoteCommand() may report as not taken; it answers true for
// the others even when kRemote has no entry for them.
bool moves(RemoteCommand command) {
    return input::isDirection(command) || command == RemoteCommand::select;
}

constexpr input::RemoteBinding<FolderList> kRemote[] = {
    {RemoteCommand::back, &FolderList::back},
};

bool atRoot(const QString& folder) {
    return QDir(folder).isRoot();
}

// By the name alone: QDir::cdUp() refuses a parent that isn't there, as a gone folder's is.
QString parentOf(const QString& folder) {
    return QDir::cleanPath(QDir(folder).absoluteFilePath(QStringLiteral("..")));
}

} // namespace

FolderList::FolderList(QObject* parent) : QAbstractListModel(parent) {
    show(resolveStart({}), {});
    start_ = folder_;
}

QString FolderList::resolveStart(const QString& requested) {
    if (requested.isEmpty()) return QDir::homePath();
    QString at = QDir::cleanPath(QDir(requested).absolutePath());
    // A folder that went (an unplugged drive) opens where it was; one with nothing of its
    // own left but the root opens at home.
    while (!QFileInfo(at).isDir() && !atRoot(at))
        at = parentOf(at);
    // Ending at the root counts only if the root was asked for. With "/media/usb/roms" requested
    // and no "/media", the loop climbs to "/" and home is returned; a request for "/" itself stays
    // there.
    return atRoot(at) && !atRoot(QDir::cleanPath(requested)) ? QDir::homePath() : at;
}

int FolderList::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return (atRoot(folder_) ? 1 : 2) + int(names_.size());
}

FolderList::Kind FolderList::kind(int row) const {
    // Row 1 depends on the folder: "up" normally, but the first subfolder at the root. The row
    // isn't range-checked here, so data() and activate() do that first.
    if (row == 0) return Kind::use;
    if (row == 1 && !atRoot(folder_)) return Kind::up;
    return Kind::folder;
}

int FolderList::firstFolderRow() const {
    return atRoot(folder_) ? 1 : 2;
}

QVariant FolderList::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= rowCount()) return {};
    const Kind k = kind(row);
    // Folder rows are offset by the fixed ones: below the root row 2 is names_[0], at the root row
    // 1 is.
    const QString path = k == Kind::use  ? folder_
                         : k == Kind::up ? parentOf(folder_)
                                         : QDir(folder_).filePath(names_[row - firstFolderRow()]);
    switch (role) {
    case KindRole:
        return k == Kind::use  ? QStringLiteral("use")
               : k == Kind::up ? QStringLiteral("up")
                               : QStringLiteral("folder");
    case TitleRole:
        return k == Kind::use  ? acceptLabel_
               : k == Kind::up ? QStringLiteral("Up one level")
                               : names_[row - firstFolderRow()];
    case SubtitleRole:
        return k == Kind::folder ? QString() : QDir::toNativeSeparators(path);
    case IconRole:
        return k == Kind::use  ? QStringLiteral("check")
               : k == Kind::up ? QStringLiteral("arrowUp")
                               : QStringLiteral("folder");
    case PathRole:
        return path;
    default:
        return {};
    }
}

QHash<int, QByteArray> FolderList::roleNames() const {
    return {{KindRole, "kind"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {IconRole, "icon"},
            {PathRole, "path"}};
}

void FolderList::setStartFolder(const QString& folder) {
    way_.clear();
    show(resolveStart(folder), {});
    start_ = folder_;
    emit folderChanged();
}

void FolderList::setCurrentFolder(const QUrl& url) {
    // An address that isn't an existing local directory is ignored. A valid one goes through
    // enter(), so Back returns to the folder shown before.
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isDir()) return;
    const QString folder = QDir::cleanPath(url.toLocalFile());
    if (folder == folder_) return;
    enter(folder);
}

void FolderList::setAcceptLabel(const QString& label) {
    if (label == acceptLabel_) return;
    acceptLabel_ = label;
    emit acceptLabelChanged();
    emit dataChanged(index(0), index(0), {TitleRole});
}

void FolderList::show(const QString& folder, const QString& focusOn) {
    beginResetModel();
    folder_ = folder;
    const QDir dir(folder);
    names_ = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                           QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    // Tested before emptiness, because an unreadable folder also lists no names and would
    // otherwise be reported as merely empty.
    if (!dir.isReadable())
        note_ = QStringLiteral("Vantrel can't open this folder.");
    else if (names_.isEmpty())
        note_ = QStringLiteral("No folders in here.");
    else
        note_.clear();
    endResetModel();
    const qsizetype at = focusOn.isEmpty() ? -1 : names_.indexOf(focusOn);
    // With names a, b, c below the root, focusing on "b" gives 2 + 1 = 3; an unlisted name gives
    // 2, the first folder. Without subfolders the focus falls to row 0, the confirm row.
    focusRow_ = at >= 0 ? firstFolderRow() + int(at) : names_.isEmpty() ? 0 : firstFolderRow();
}

void FolderList::enter(const QString& folder) {
    // Must come before show(), which overwrites folder_.
    way_ << folder_;
    show(folder, {});
    emit folderChanged();
}

void FolderList::activate(int row) {
    if (row < 0 || row >= rowCount()) return;
    const QString path = data(index(row), PathRole).toString();
    switch (kind(row)) {
    case Kind::use:
        emit chosen(QUrl::fromLocalFile(folder_));
        return;
    case Kind::up: {
        // Coming up, the folder just left keeps the focus.
        const QString left = QDir(folder_).dirName();
        // Going up is a step of the way too, so Back afterwards returns down into the folder just
        // left.
        way_ << folder_;
        show(path, left);
        emit folderChanged();
        return;
    }
    case Kind::folder:
        enter(path);
        return;
    }
}

bool FolderList::back() {
    if (way_.isEmpty()) {
        emit left();
        return true;
    }
    // Back from "/a/b" to "/a" focuses "b", since "/a" is its parent. Undoing an "up", from "/a"
    // to "/a/b", fails that test and focuses the first folder.
    const QString from = folder_;
    const QString to = way_.takeLast();
    // Back out of a folder: the row it was takes the focus again.
    show(to, parentOf(from) == QDir::cleanPath(to) ? QDir(from).dirName() : QString());
    emit folderChanged();
    return true;
}

bool FolderList::remoteCommand(RemoteCommand command) {
    // A modal picker: what isn't a move or OK is its own, done or not.
    return input::dispatch<FolderList>(*this, kRemote, command) || !moves(command);
}

} // namespace vt::controls
