/*
 * A one-slot handover of search words: storing a changed value notifies, and taking clears through
 * the same setter, so it notifies again.
 */
#include "features/search/search_link.h"

namespace vt::search {

SearchLink& SearchLink::of(FeatureEnv& env) {
    return env.shared.get<SearchLink>([] { return std::make_unique<SearchLink>(); });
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
