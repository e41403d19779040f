#pragma once
// PartyMessages: the chat as the chat panel lists it, newest first (the panel draws it from the
// bottom up). It follows WatchParty's messages by rows inserted at the top and dropped at the
// end, so the panel keeps the lines it has already drawn. Roles: "sender" (empty for a notice),
// "line" and "notice".

#include <QAbstractListModel>
#include <QJsonArray>

namespace vt::party {

class PartyMessages : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { SenderRole = Qt::UserRole + 1, LineRole, NoticeRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // count messages were added at the end of the list (oldest first), which now holds kept.
    void appended(const QJsonArray& kept, qsizetype count);
    // The list started again (a new membership).
    void reset(const QJsonArray& kept);

  private:
    QJsonArray newestFirst_;
};

} // namespace vt::party
