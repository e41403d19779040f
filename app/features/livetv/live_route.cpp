/*
 * Builds the live and the catch-up form of a route; a live one leaves start_ invalid, and
 * identity() writes that as null.
 */
#include "features/livetv/live_route.h"

namespace vt::livetv {

LiveRoute::LiveRoute(QString id, QStringList channels, QObject* parent)
    : AppRoute(parent), id_(std::move(id)), channels_(std::move(channels)) {}

LiveRoute::LiveRoute(QString id, QStringList channels, QDateTime start, QDateTime end,
                     QString title, QObject* parent)
    : AppRoute(parent), id_(std::move(id)), channels_(std::move(channels)),
      start_(std::move(start)), end_(std::move(end)), title_(std::move(title)) {}

// Channel 12 gives "live 12 null", or "live 12 5000" for a start of 5000 ms; setShown() doesn't
// change it.
QString LiveRoute::identity() const {
    const QString at =
        start_.isValid() ? QString::number(start_.toMSecsSinceEpoch()) : QStringLiteral("null");
    return QStringLiteral("live ") + id_ + QLatin1Char(' ') + at;
}

} // namespace vt::livetv
