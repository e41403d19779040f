#include "feature_env.h"

#include "route_kind.h"

namespace vt {

RouteKind::Kind FeatureNav::topKind() const {
    return RouteKind::main;
}

QList<RouteKind::Kind> FeatureNav::stackKinds() const {
    return {topKind()};
}

} // namespace vt
