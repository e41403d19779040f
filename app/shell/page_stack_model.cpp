/*
 * Keeps a row list in step with the navigation by comparing it with the wanted order after every
 * Nav::changed. follow() first removes rows whose route is gone, then walks the wanted list and
 * moves or inserts one row at a time. Rows are matched by sequence number and not by pointer, so
 * the comparison needs no old route to be alive. routes_ and seqs_ run in parallel and must change
 * together.
 */
#include "shell/page_stack_model.h"

#include "shell/nav.h"

#include <algorithm>

PageStackModel::PageStackModel(QObject* parent) : PageStackModel(*Nav::instance(), parent) {}

PageStackModel::PageStackModel(Nav& nav, QObject* parent) : QAbstractListModel(parent), nav_(nav) {
    connect(&nav_, &Nav::changed, this, &PageStackModel::follow);
    // Nav's every change ends with changed(), also the slot's: pipChanged comes while a route
    // moves between the slot and the stack, when it is in neither.
    follow();
}

void PageStackModel::follow() {
    QList<AppRoute*> wanted = nav_.stack();
    // The corner player takes the last row. When stack 1,2,3,4 sends player 4 to the corner and
    // drops 3, the wanted list is 1,2,4: row 3 goes and the player's row survives.
    if (AppRoute* pip = nav_.pip(); pip && !wanted.contains(pip)) wanted.append(pip);
    auto wantedAt = [&](qint64 seq) {
        return std::find_if(wanted.begin(), wanted.end(),
                            [seq](AppRoute* r) { return r->seq() == seq; }) != wanted.end();
    };
    // Backwards, so a removal doesn't shift the rows still to be checked.
    for (qsizetype i = seqs_.size(); i-- > 0;) {
        if (wantedAt(seqs_[i])) continue;
        beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
        routes_.removeAt(i);
        seqs_.removeAt(i);
        endRemoveRows();
    }
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const qint64 seq = wanted[i]->seq();
        if (i < seqs_.size() && seqs_[i] == seq) continue;
        // Rows before i are already right, so a move only ever goes up and its target is i itself.
        // From 5,7,9 to 5,9,7, the 9 moves from row 2 to row 1, and 7 then fits.
        if (const qsizetype from = seqs_.indexOf(seq); from > i) {
            beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {},
                          static_cast<int>(i));
            routes_.move(from, i);
            seqs_.move(from, i);
            endMoveRows();
            continue;
        }
        beginInsertRows({}, static_cast<int>(i), static_cast<int>(i));
        routes_.insert(i, wanted[i]);
        seqs_.insert(i, seq);
        endInsertRows();
    }
}

int PageStackModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(seqs_.size());
}

QVariant PageStackModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= seqs_.size()) return {};
    AppRoute* route = routes_[index.row()];
    switch (role) {
    case RouteRole:
        return QVariant::fromValue<QObject*>(route);
    case SeqRole:
        return seqs_[index.row()];
    // The pointer clears itself when the route is deleted, hence the check.
    case KindRole:
        // A number: a kind is no Qt enum, and QML's delegate takes it as an int.
        return route ? QVariant(int(route->kind())) : QVariant();
    }
    return {};
}

QHash<int, QByteArray> PageStackModel::roleNames() const {
    return {{RouteRole, "route"}, {SeqRole, "seq"}, {KindRole, "kind"}};
}
