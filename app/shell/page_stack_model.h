#pragma once
// The route stack as a list model for the root's page layers, and after it the player route in
// the picture-in-picture slot, whose screen draws the corner. Rows follow the navigation by
// inserting, removing and moving single rows, so every layer whose route stays somewhere keeps
// its screen alive: a player that moves into the corner and back is the same screen.

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AppRoute;
class Nav;

class PageStackModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

  public:
    enum Role { RouteRole = Qt::UserRole + 1, SeqRole, KindRole };
    explicit PageStackModel(QObject* parent = nullptr);
    PageStackModel(Nav& nav, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  private:
    void follow();
    Nav& nav_;
    QList<QPointer<AppRoute>> routes_;
    QList<qint64> seqs_;
};
