#pragma once
// The live player's pure rules: which addresses it opens, zapping, channel-number entry, the
// subtitle modes, the timing of AI subtitle cues, the programmes the control bar shows and the
// bar's texts.

#include "features/livetv/live_tv.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace vt::livetv {

// A tune's stream addresses, in the order they are tried, and the headers for every one.
struct TuneAddresses {
    QStringList urls;
    QMap<QString, QString> headers;
};
// The core's answer to a play (live: one "url") or a catch-up ("urls"): empty addresses are
// dropped, and every header key and value is text.
TuneAddresses addressesOf(const QJsonObject& reply, bool live);

// Only these schemes are opened: a playlist or an archive template naming another one
// (edl://, file:, av://) counts as an address that doesn't start.
bool playableAddress(const QString& url);

// The channel of the zapping list a step away from current (the first entry counts when
// current isn't in it), wrapping at both ends; nothing for an empty list.
std::optional<QString> zapTarget(const QStringList& list, const QString& current, int step);

// The typed number with one more digit: the last four digits typed.
QString withDigit(const QString& digits, QChar digit);
// The channel whose number is the typed one, the first such in the list.
std::optional<QString> numberedChannel(const ChannelList& channels, const QString& typed);

// The subtitle modes on offer, in order: "off", "cc" with a caption track, "ai" with a key.
QStringList subtitleModes(bool ccTrack, bool aiKey);
// The mode after current; the first one when current isn't on offer.
QString nextMode(const QString& current, const QStringList& offered);

struct Cue {
    double start = 0; // stream time, seconds
    double end = 0;
    QString text;
};
// The cues of one clip's answer: a line with "offsetMs" starts there (clamped to the clip's
// 6 s), one without it shares the clip with the others in proportion to the text before it;
// each ends where the next starts, the last 0.8 s after the clip's end.
QList<Cue> cuesOf(const QJsonArray& lines, double clipStart);
inline constexpr double kClipSeconds = 6.0;

// The cue showing at a position: the first that has started and not ended.
std::optional<QString> cueAt(const QList<Cue>& cues, double position);

// The programme on now (live only) and the one after it: the first whose start is not before
// the current one's end.
const LiveProgram* currentProgram(const ProgramList& programs, const QDateTime& now);
const LiveProgram* nextProgram(const ProgramList& programs, const LiveProgram* current);

// The channel list's first offset: 56-px rows, the current one 200 px from the top.
inline constexpr int kChannelRow = 56;
int channelListOffset(int currentIndex);

// The control bar's key hints.
QString keyHints(bool catchup);

} // namespace vt::livetv
