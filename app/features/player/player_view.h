#pragma once
// The player screen's pure wording and layout rules: the time format, the control row and the
// navigation rows, menu labels, the stream information panel's rows, the Timing dialog's
// values, the views' texts, the subtitle appearance and the automatic sync's stretches.

#include "features/player/media_player.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <tl/expected.hpp>

namespace vt::player {

// "4:07" under an hour, "1:02:03" from one.
QString fmt(qint64 ms);

// The speed list of the speed menu and of the [ and ] keys.
inline constexpr double kSpeeds[] = {0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
// 2 reads "2", 1.25 "1.25".
QString speedLabel(double speed);
// The speed menu's entry: "Normal" at 1, else the label and "×".
QString speedEntry(double speed);
// The speed one step up or down the list; nothing past either end or off the list.
std::optional<double> speedStep(double current, int step);

// "Off" for "no"; else title and language in capitals joined by " · "; else "Track N".
// A track's language as a name ("English" for "eng" or "en"); an unknown code in capitals.
QString languageName(const QString& code);
QString trackLabel(const Track& track);

// What decides which controls the bottom row holds.
struct ControlState {
    bool playing = false;
    double volume = 100;
    int audioChoices = 0;
    bool hasSubtitles = false;
    bool hasChapters = false;
    bool delayed = false; // a subtitle or audio delay is set
    bool nightMode = false;
    bool info = false;
    bool fullscreen = false;
    bool skipShowing = false;
    bool canDownload = false;
    bool inParty = false; // this PC is in a watch party
};

struct Control {
    QString slot;
    QString tooltip;
    bool dot = false;
};

// The slots of the bottom row, in order.
QList<Control> controlRow(const ControlState& state);
// The navigation rows, top to bottom.
QList<QStringList> navigationRows(const ControlState& state);

// Where an arrow moves the selection in the rows; "seek:-10" / "seek:10" when left or right
// is pressed on the seek bar. Nothing when the selection stays.
struct Move {
    std::optional<QString> slot;
    int seekSeconds = 0;
};
Move navigate(const QList<QStringList>& rows, const QString& current, const QString& direction);

// The Timing dialog's value: "In sync", "+0.3 s" or "−0.1 s" (U+2212).
QString timingValue(double seconds);

// The error view's line under "This source didn't play".
QString errorLine(const QString& error, bool othersTried);
// The skip button's label for a segment type.
QString skipLabel(const QString& type);
// The up-next card's play button.
QString playNowText(int secondsLeft, bool starting);
// The boost label next to the volume slider (" 130%").
QString boostLabel(double volume);

// The stream information panel.
QString resolutionText(std::optional<double> w, std::optional<double> h);
QString hdrText(const QString& gamma);
QString channelsText(std::optional<double> count);
QString rateText(std::optional<double> bitsPerSecond);
QString sizeText(std::optional<double> bytes);
QString fpsText(double fps);

// The properties one reading asks for, in order.
QStringList infoProperties();

struct InfoRow {
    QString label;
    QString value;
    bool warn = false;   // light red: a figure that explains stutter
    bool accent = false; // software decoding
};
QList<InfoRow> infoRows(const QMap<QString, QString>& values);

// The subtitle appearance as mpv's sub-* options, in the order they are set. lift raises them
// further (mpv's scaled pixels, a 720-line frame): over the control bar while it shows.
QList<std::pair<QString, QString>>
subtitleOptions(const std::function<QJsonValue(const QString&)>& setting, double lift = 0);
// The lift that clears a bar of barPixels at the bottom of a picture viewHeight pixels tall.
double subtitleLift(double barPixels, double viewHeight);
// "#RRGGBB" (or without "#") as opaque ARGB; white when it doesn't read.
quint32 subtitleColor(const QString& text);

// The automatic sync's stretch starts in seconds, or the refusal for a short video.
tl::expected<QList<double>, QString> syncStarts(double durationS, double positionS);
// The note after a sync's answer.
QString syncNote(double delay, double speed);

} // namespace vt::player
