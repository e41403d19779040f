/*
 * Works out the control bar's texts afresh from the session at each read and narrows the session's
 * broad signals to the group that really changed. A session signal runs a tell method, which
 * compares the group's present values with those last told and emits only on a difference.
 * started() has to fill those last told values once the session has its channel.
 */
#include "features/livetv/player/live_bar.h"

#include "features/livetv/player/live_session.h"
#include "frame/told.h"

#include <algorithm>

namespace vt::livetv {

LiveBar::LiveBar(LiveSession& session) : QObject(&session), s_(session) {
    connect(&s_, &LiveSession::channelChanged, this, &LiveBar::tellChannel);
    connect(&s_, &LiveSession::guideChanged, this, &LiveBar::tellGuide);
    connect(&s_, qOverload<>(&LiveSession::positionChanged), this, &LiveBar::tellPosition);
}

// Without these first values, the first session signal would be compared with empty lists and
// every group it touches would notify.
void LiveBar::started() {
    // Made before the session has its channel, the bar takes its first values here.
    channelTold_ = {channelName(), channelNumber(), channelLogo()};
    favoriteTold_ = {favorite()};
    listTold_ = {listChannels(), listCurrent(), listOffset()};
    guideTold_ = {titleLine(), timesLine()};
    positionTold_ = {progress()};
}

// A toggled favourite also arrives as the session's channelChanged, so three groups are compared
// separately: a new star then leaves name, logo and list untouched in QML.
void LiveBar::tellChannel() {
    if (changedSince(channelTold_, {channelName(), channelNumber(), channelLogo()}))
        emit channelChanged();
    if (changedSince(favoriteTold_, {favorite()})) emit favoriteChanged();
    if (changedSince(listTold_, {listChannels(), listCurrent(), listOffset()})) emit listChanged();
}

void LiveBar::tellGuide() {
    if (changedSince(guideTold_, {titleLine(), timesLine()})) emit guideChanged();
    // A live programme's place is read from the guide.
    tellPosition();
}

void LiveBar::tellPosition() {
    if (changedSince(positionTold_, {progress()})) emit positionChanged();
}

QString LiveBar::channelName() const {
    const LiveChannel* c = s_.channel();
    return c ? c->name() : QString();
}
QString LiveBar::channelNumber() const {
    const LiveChannel* c = s_.channel();
    return c ? c->number().toString() : QString();
}
QString LiveBar::channelLogo() const {
    const LiveChannel* c = s_.channel();
    return c ? c->logo().toString() : QString();
}
bool LiveBar::favorite() const {
    return s_.tv().isFavorite(s_.channelId());
}
QString LiveBar::titleLine() const {
    if (s_.catchup()) {
        const QString title = s_.programTitle().toString();
        return title.isEmpty() ? QStringLiteral("Catch-up") : title;
    }
    const LiveProgram* current = currentProgram(s_.programs(), s_.now());
    return current ? current->title : QStringLiteral("No guide for this channel");
}

// With both programmes known the line reads like "20:00–20:45    Next: News at 20:45"; a missing
// programme drops its part, so the text can be empty.
QString LiveBar::timesLine() const {
    QStringList parts;
    if (s_.catchup()) {
        parts << hm(s_.programStart()) + "–" + hm(s_.programEnd());
        return parts.join("    ");
    }
    const LiveProgram* current = currentProgram(s_.programs(), s_.now());
    if (current) parts << hm(current->start) + "–" + hm(current->end);
    if (const LiveProgram* next = nextProgram(s_.programs(), current))
        parts << "Next: " + next->title + " at " + hm(next->start);
    return parts.join("    ");
}

double LiveBar::progress() const {
    if (s_.catchup()) {
        if (s_.durationUs() <= 0) return -1;
        return std::clamp(double(s_.positionUs() / 1000) / double(s_.durationUs() / 1000), 0.0,
                          1.0);
    }
    // Read once, so that the programme lookup and the fraction use the same moment.
    const QDateTime at = s_.now();
    const LiveProgram* current = currentProgram(s_.programs(), at);
    if (!current) return -1;
    const qint64 length = current->start.secsTo(current->end);
    if (length <= 0) return -1;
    // A programme from 20:00 to 20:45 lasts 2700 seconds; at 20:09 that gives 540 / 2700 = 0.2.
    return std::clamp(double(current->start.secsTo(at)) / double(length), 0.0, 1.0);
}

// Ids that the current channel list no longer knows are left out, so the result can be shorter
// than the zap list.
QVariantList LiveBar::listChannels() const {
    QVariantList out;
    for (const QString& id : s_.zapList())
        if (const LiveChannel* c = s_.tv().byId(id)) out << c->toMap();
    return out;
}

int LiveBar::listCurrent() const {
    int index = 0;
    for (const QString& id : s_.zapList()) {
        // Skips the same ids as listChannels(), because the result is an index into that list.
        // With a, b, c where b is unknown, channel c is at 1, not 2.
        if (!s_.tv().byId(id)) continue;
        if (id == s_.channelId()) return index;
        ++index;
    }
    return -1;
}

int LiveBar::listOffset() const {
    return channelListOffset(listCurrent());
}

} // namespace vt::livetv
