#include "lists/keyed_list.h"

#include <QQmlEngine>
#include <QSet>

namespace vt::lists {

int KeyedList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant KeyedList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= entries_.size()) return {};
    const Entry& e = entries_[index.row()];
    switch (role) {
    case KeyRole:
        return e.key;
    case EntryRole:
        return e.data;
    case RowModelRole:
        return QVariant::fromValue(e.rowModel);
    default:
        return {};
    }
}

QHash<int, QByteArray> KeyedList::roleNames() const {
    return {{KeyRole, "key"}, {EntryRole, "entry"}, {RowModelRole, "rowModel"}};
}

QVariantMap KeyedList::at(int row) const {
    return row >= 0 && row < entries_.size() ? entries_[row].data : QVariantMap();
}

int KeyedList::indexOf(const QString& key) const {
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i].key == key) return i;
    return -1;
}

namespace {

bool sameKeys(const QList<KeyedList::Entry>& have, const QList<KeyedList::Entry>& want) {
    if (have.size() != want.size()) return false;
    for (qsizetype i = 0; i < have.size(); ++i)
        if (have[i].key != want[i].key) return false;
    return true;
}

} // namespace

void KeyedList::update(QList<Entry> next) {
    // The same keys in the same order, the usual update of a long grid (one card's content
    // changed): each row is compared where it stands, without the set and the searches a
    // reordering needs (most of an update of thousands of rows). The kept rows are unique, so
    // the same keys are too.
    if (sameKeys(entries_, next)) {
        const QList<Entry>& want = next; // read only: the caller may share the list
        for (qsizetype i = 0; i < want.size(); ++i) {
            Entry& have = entries_[i];
            if (have.data == want[i].data && have.rowModel == want[i].rowModel) continue;
            have.data = want[i].data;
            have.rowModel = want[i].rowModel;
            emit dataChanged(index(int(i)), index(int(i)));
        }
        return;
    }
    const int before = count();
    QSet<QString> wanted;
    QList<Entry> unique;
    unique.reserve(next.size());
    for (Entry& e : next) {
        if (wanted.contains(e.key)) continue;
        wanted.insert(e.key);
        unique.append(std::move(e));
    }
    // Drop what goes, from the back so the rows stay valid.
    for (int i = int(entries_.size()) - 1; i >= 0; --i) {
        if (wanted.contains(entries_[i].key)) continue;
        beginRemoveRows({}, i, i);
        entries_.removeAt(i);
        endRemoveRows();
    }
    for (int i = 0; i < unique.size(); ++i) {
        Entry& want = unique[i];
        int at = -1;
        for (int j = i; j < entries_.size(); ++j) {
            if (entries_[j].key == want.key) {
                at = j;
                break;
            }
        }
        if (at < 0) {
            beginInsertRows({}, i, i);
            entries_.insert(i, std::move(want));
            endInsertRows();
            continue;
        }
        if (at != i) {
            beginMoveRows({}, at, at, {}, i);
            entries_.move(at, i);
            endMoveRows();
        }
        Entry& have = entries_[i];
        if (have.data != want.data || have.rowModel != want.rowModel) {
            have.data = std::move(want.data);
            have.rowModel = want.rowModel;
            emit dataChanged(index(i), index(i));
        }
    }
    if (count() != before) emit countChanged();
}

void KeyedList::keepOwnedByCpp() {
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

void KeyedList::updateRows(const QVariantList& rows, const QString& keyField) {
    QList<Entry> next;
    next.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariantMap row = rows.at(i).toMap();
        const QString key = row.value(keyField).toString();
        next << Entry{key.isEmpty() ? QString::number(i) : key, row, nullptr};
    }
    update(std::move(next));
}

} // namespace vt::lists
