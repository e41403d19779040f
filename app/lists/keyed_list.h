#pragma once
// KeyedList: the item model under every row and grid of the browse screens. Entries are
// keyed (a row key, or a title's type and id); an update moves, inserts, removes and
// changes entries by key, so the views keep the delegates, and with them the scroll
// positions, of whatever stayed.
//
// QML roles: key (text), entry (a map of the entry's fields), rowModel (a nested model or
// null).

#include <QAbstractListModel>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vt::lists {

class KeyedList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the browse view models.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    struct Entry {
        QString key;
        QVariantMap data;
        QObject* rowModel = nullptr; // not owned
    };
    enum Role { KeyRole = Qt::UserRole + 1, EntryRole, RowModelRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(entries_.size()); }
    const QList<Entry>& entries() const { return entries_; }
    // Brings the list to these entries (keys must be unique); the first of a duplicate key
    // wins.
    void update(QList<Entry> next);
    // The same from plain rows: each row's key is the text of its keyField (its place in the
    // list when that is empty).
    void updateRows(const QVariantList& rows, const QString& keyField);
    // Keeps the list at rows() (keyed by keyField) on every `changed` of owner, for a model
    // that serves plain rows and the same rows as this list; the list stays owned by C++.
    // Made in the owner's constructor, it runs before the owner's other listeners, so that
    // they read it current.
    template <typename Owner, typename Signal, typename Rows>
    void follow(Owner* owner, Signal changed, Rows rows, const QString& keyField) {
        keepOwnedByCpp();
        connect(owner, changed, this,
                [this, rows = std::move(rows), keyField] { updateRows(rows(), keyField); });
    }
    Q_INVOKABLE QVariantMap at(int row) const;
    Q_INVOKABLE int indexOf(const QString& key) const;

  signals:
    void countChanged();

  private:
    void keepOwnedByCpp();

    QList<Entry> entries_;
};

} // namespace vt::lists
