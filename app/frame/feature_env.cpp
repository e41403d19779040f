/*
 * Closes a group of screens by single pops, reading the stack again after each, so it relies only
 * on the pop and stackKinds an override supplies.
 */
#include "frame/feature_env.h"

#include "frame/route_kind.h"

#include <algorithm>

namespace vt {

RouteKind::Kind FeatureNav::topKind() const {
    return RouteKind::main;
}

QList<RouteKind::Kind> FeatureNav::stackKinds() const {
    return {topKind()};
}

void FeatureNav::popGroup(RouteKind::Group group) {
    if (group == RouteKind::noGroup) return; // not every route outside a group
    const auto inGroup = [group](RouteKind::Kind kind) {
        return RouteKind::groupOf(kind) == group;
    };
    QList<RouteKind::Kind> kinds = stackKinds();
    // With main, A, B stacked and only A in the group, B is popped first, then A.
    while (kinds.size() > 1 && std::any_of(kinds.begin(), kinds.end(), inGroup)) {
        pop();
        const QList<RouteKind::Kind> after = stackKinds();
        if (after.size() >= kinds.size()) return; // the navigation kept its stack
        kinds = after;
    }
}

} // namespace vt
