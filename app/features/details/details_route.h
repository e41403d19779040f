#pragma once
// The title page's route: a film or series by type and id, with the preview it was opened
// from (drawn while the page loads).

#include "frame/app_route.h"
#include "state/records/title.h"

#include <QVariant>
#include <optional>

namespace RouteKind {
inline constexpr Kind details = of("details");
} // namespace RouteKind

class QJsonObject;

class DetailsRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(QString type MEMBER type CONSTANT)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QVariant preview READ previewValue CONSTANT)
    VT_ROUTE_KIND(details, "details " + type + " " + id)
  public:
    DetailsRoute(QString type, QString id, std::optional<MetaPreview> preview = {},
                 QObject* parent = nullptr)
        : AppRoute(parent), type(std::move(type)), id(std::move(id)), preview(std::move(preview)) {}
    // The preview as QML or a link hands it over: a MetaPreview, a map, or nothing.
    static DetailsRoute* make(const QString& type, const QString& id, const QVariant& preview);

    QString type, id;
    std::optional<MetaPreview> preview;
    QVariant previewValue() const { return preview ? QVariant::fromValue(*preview) : QVariant(); }
};

namespace vt::details {

// The title page of a film or series, drawing the title's preview while the page loads.
DetailsRoute* route(const QString& type, const QString& id, const QJsonObject& meta);

} // namespace vt::details
