#include "search_link.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace vt::search {

SearchLink* SearchLink::instance() {
    static SearchLink* link = new SearchLink(QCoreApplication::instance());
    return link;
}

SearchLink* SearchLink::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

void SearchLink::setPending(const QVariant& words) {
    if (pending_ == words) return;
    pending_ = words;
    emit pendingChanged();
}

QVariant SearchLink::take() {
    const QVariant words = pending_;
    setPending(QVariant());
    return words;
}

} // namespace vt::search
