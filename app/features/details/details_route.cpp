/*
 * Builds the title page's route from whatever form of preview the caller holds, and registers the
 * route kind with the screen that draws it. QML navigation and C++ callers both end in make().
 */
#include "features/details/details_route.h"

#include "frame/screen_table.h"

#include <QJsonObject>

// The exact type is tested too, so a merely convertible value falls through to the map branch or
// leaves the preview unset.
DetailsRoute* DetailsRoute::make(const QString& type, const QString& id, const QVariant& preview) {
    std::optional<MetaPreview> p;
    if (preview.canConvert<MetaPreview>() &&
        preview.metaType() == QMetaType::fromType<MetaPreview>())
        p = preview.value<MetaPreview>();
    else if (preview.canConvert<QVariantMap>() && preview.isValid())
        p = MetaPreview(QJsonObject::fromVariantMap(preview.toMap()));
    return new DetailsRoute(type, id, p);
}

namespace vt::details {

// An empty meta still gives a preview, built from an empty map.
DetailsRoute* route(const QString& type, const QString& id, const QJsonObject& meta) {
    return DetailsRoute::make(type, id, meta.toVariantMap());
}

} // namespace vt::details

VT_ROUTE_KINDS({"details", RouteKind::details})
// QML: Nav.route(RouteKind.details, {type, id, preview}).
VT_SCREEN_ROWS({RouteKind::details, "features/details/DetailsScreen.qml",
                [](const QVariantMap& f) -> AppRoute* {
                    return DetailsRoute::make(f.value("type").toString(), f.value("id").toString(),
                                              f.value("preview"));
                }})
