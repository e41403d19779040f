/*
 * Polls the player as a chain of callbacks: each answer asks for the next property, and the
 * finished map replaces the kept values in one step, so a half-read set is never shown. The round
 * number ends chains begun before the latest watch() call, and the shared flag covers answers that
 * arrive after destruction.
 */
#include "features/player/stream_info.h"

#include "features/player/player_view.h"

#include <QVariantMap>

namespace vt::player {

StreamInfo::StreamInfo(bridge::InputClock& clock, std::function<MediaPlayer*()> media,
                       std::function<void()> read)
    : clock_(clock), media_(std::move(media)), readDone_(std::move(read)) {}

StreamInfo::~StreamInfo() {
    *alive_ = false;
    if (timer_) clock_.cancelTimer(timer_);
}

void StreamInfo::watch(bool on) {
    if (timer_) clock_.cancelTimer(timer_);
    timer_ = 0;
    // Advanced on a stop too, so a chain still waiting for an answer ends there.
    ++round_;
    if (!on || !media_()) return;
    readAll();
    timer_ = clock_.startTimer(1000, true, [this] { readAll(); });
}

void StreamInfo::readAll() {
    read(0, std::make_shared<QMap<QString, QString>>(), round_);
}

void StreamInfo::read(int index, std::shared_ptr<QMap<QString, QString>> values, int round) {
    static const QStringList properties = infoProperties();
    MediaPlayer* media = media_();
    if (round != round_ || !media) return;
    if (index == properties.size()) {
        values_ = *values;
        readDone_();
        return;
    }
    // The callback owns a share of the flag and tests it before touching any member. A property
    // that fails is left out of the map and the chain goes on.
    media->property(properties[index], [this, alive = alive_, index, values,
                                        round](tl::expected<QString, QString> value) {
        if (!*alive) return;
        if (value) values->insert(properties[index], *value);
        read(index + 1, values, round);
    });
}

QVariantList StreamInfo::rows() const {
    QVariantList out;
    for (const InfoRow& row : infoRows(values_))
        out.push_back(QVariantMap{{"label", row.label},
                                  {"value", row.value},
                                  {"warn", row.warn},
                                  {"accent", row.accent}});
    return out;
}

} // namespace vt::player
