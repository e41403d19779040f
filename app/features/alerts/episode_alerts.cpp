/*
 * Turns core events into desktop notifications whose clicks open a page. start() subscribes the
 * two handlers once the notifier is set up; each handler reads its event and hands the notifier a
 * callback that goes through the alert actions. Subscriptions and callbacks capture this and are
 * not withdrawn here, so the object has to outlive them.
 */
#include "features/alerts/episode_alerts.h"
#include "vantrel_names.h"

namespace vt::alerts {

void EpisodeAlerts::start() {
    if (started_) return;
    // Set before the setup is tried, so a later call doesn't repeat a failed one.
    started_ = true;
    if (!notifier_.setUp("Vantrel")) return;
    active_ = true;
    core_.on(names::event::newEpisode, [this](const QJsonValue& v) { onNewEpisode(v); });
    core_.on(names::event::downloadDone, [this](const QJsonValue& v) { onDownloadDone(v); });
}

void EpisodeAlerts::onNewEpisode(const QJsonValue& value) {
    const QJsonObject event = value.toObject();
    const QJsonObject series = event.value("series").toObject();
    const QString title = event.value("title").isString() ? event.value("title").toString()
                                                          : QStringLiteral("New episode");
    notifier_.show(title, event.value("body").toString(), [this, series] {
        actions_.bringToFront();
        const QString id = series.value("id").toString();
        // Without a series id the click only raises the window.
        if (!id.isEmpty()) actions_.pushSeriesDetails(id, series);
    });
}

void EpisodeAlerts::onDownloadDone(const QJsonValue& value) {
    const QString id = value.toObject().value("id").toString();
    for (const QJsonValue& entry : actions_.downloads()) {
        const QJsonObject download = entry.toObject();
        if (download.value("id").toString() != id) continue;
        // An entry without its title fails this notification alone.
        if (!download.value("meta").isObject()) return;
        QString body = download.value("meta").toObject().value("name").toString();
        if (download.value("episodeLabel").isString())
            body += QString::fromUtf8(" · ") + download.value("episodeLabel").toString();
        notifier_.show("Downloaded", body, [this] {
            actions_.bringToFront();
            actions_.pushDownloads();
        });
        // The first entry with the id ends the search, so a duplicate can't notify twice.
        return;
    }
}

} // namespace vt::alerts
