/*
 * Turns the party's message list, oldest first, into rows with the newest at row 0. New messages
 * become inserts at the top and dropped ones removals at the bottom, while a reset rebuilds all
 * rows. A message with no sender counts as a notice.
 */
#include "features/party/party_messages.h"

#include <QJsonObject>

namespace vt::party {

int PartyMessages::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(newestFirst_.size());
}

QVariant PartyMessages::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= newestFirst_.size()) return {};
    const QJsonObject message = newestFirst_.at(index.row()).toObject();
    const QString from = message.value("from").toString();
    switch (role) {
    case SenderRole:
        return from;
    case LineRole:
        return message.value("text").toString();
    case NoticeRole:
        return from.isEmpty();
    default:
        return {};
    }
}

QHash<int, QByteArray> PartyMessages::roleNames() const {
    return {{SenderRole, "sender"}, {LineRole, "line"}, {NoticeRole, "notice"}};
}

// Adding the new messages oldest first leaves the newest on top. With 100 rows and 2 new messages
// in a kept list of 100, rows 0 and 1 are inserted, then rows 100 and 101 are removed.
void PartyMessages::appended(const QJsonArray& kept, qsizetype count) {
    count = std::min(count, kept.size());
    if (count <= 0) return;
    beginInsertRows({}, 0, int(count) - 1);
    for (qsizetype i = kept.size() - count; i < kept.size(); ++i)
        newestFirst_.prepend(kept.at(i));
    endInsertRows();
    if (newestFirst_.size() > kept.size()) {
        beginRemoveRows({}, int(kept.size()), int(newestFirst_.size()) - 1);
        while (newestFirst_.size() > kept.size())
            newestFirst_.removeLast();
        endRemoveRows();
    }
}

void PartyMessages::reset(const QJsonArray& kept) {
    beginResetModel();
    newestFirst_ = QJsonArray();
    for (auto it = kept.end(); it != kept.begin();)
        newestFirst_.append(*--it);
    endResetModel();
}

} // namespace vt::party
