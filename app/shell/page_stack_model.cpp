#include "page_stack_model.h"

#include "nav.h"

PageStackModel::PageStackModel(QObject* parent) : PageStackModel(*Nav::instance(), parent) {}

PageStackModel::PageStackModel(Nav& nav, QObject* parent) : QAbstractListModel(parent), nav_(nav) {
    connect(&nav_, &Nav::changed, this, &PageStackModel::follow);
    follow();
}

void PageStackModel::follow() {
    const QList<AppRoute*> stack = nav_.stack();
    qsizetype keep = 0;
    while (keep < seqs_.size() && keep < stack.size() && seqs_[keep] == stack[keep]->seq())
        ++keep;
    if (keep < seqs_.size()) {
        beginRemoveRows({}, static_cast<int>(keep), static_cast<int>(seqs_.size() - 1));
        routes_.resize(keep);
        seqs_.resize(keep);
        endRemoveRows();
    }
    if (keep < stack.size()) {
        beginInsertRows({}, static_cast<int>(keep), static_cast<int>(stack.size() - 1));
        for (qsizetype i = keep; i < stack.size(); ++i) {
            routes_.append(stack[i]);
            seqs_.append(stack[i]->seq());
        }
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
    case KindRole:
        return route ? QVariant::fromValue(route->kind()) : QVariant();
    }
    return {};
}

QHash<int, QByteArray> PageStackModel::roleNames() const {
    return {{RouteRole, "route"}, {SeqRole, "seq"}, {KindRole, "kind"}};
}
