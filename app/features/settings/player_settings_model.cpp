/*
 * Turns the stored player settings into what the page draws, and the user's presses into
 * "player.set" commands. Two static tables, choices() and switchRows(), hold the keys, texts and
 * defaults, and blocks() lays them out in page order. A "playerSettings" event goes through
 * setSettings() to rebuild(), which works out the selected chips, the switches and the preview,
 * and signals the parts that moved. choose() and toggle() change nothing here: their effect shows
 * when a later event brings the new value. The key strings tie the tables, the stored settings and
 * the commands together, so they have to agree in all of these places.
 */
#include "features/settings/player_settings_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"

#include <QRegularExpression>

namespace vt::settings {
namespace {

// How a setting is read: the stored value when it has the default's kind (numbers convert
// between whole and real), else the default.
enum class Kind { text, real, whole, flag };

// value is both what choose() sends and what rebuild() compares with the stored setting. Its JSON
// kind has to fit the choice's Kind, or same() finds no match and the chip is not shown as
// selected.
struct Chip {
    const char* label;
    QJsonValue value;
};

// The fallback should equal one of the chips' values, as it does in each row of the table;
// otherwise a setting that was never stored would show no selected chip. Keys and icons are read
// as Latin-1, labels, titles and notes as UTF-8.
struct Choice {
    const char* key;
    Kind kind;
    QJsonValue fallback;
    const char* title;
    const char* icon;
    const char* note;
    std::vector<Chip> chips;
};

// fallback is the state shown while nothing usable is stored. The "subtitleStart" row is the
// exception: rebuild() reads it as a text with the default "remember".
struct Switch {
    const char* key;
    const char* title;
    const char* subtitle;
    const char* icon;
    bool fallback;
};

// An absent key gives an undefined value, which fails each kind test and so ends in the fallback.
// The same happens to a value of the wrong kind: the text "56" stored for "subtitleSize" reads as
// 44.0, not 56.
QJsonValue read(const QJsonObject& settings, const char* key, Kind kind,
                const QJsonValue& fallback) {
    const QJsonValue v = settings.value(QLatin1String(key));
    switch (kind) {
    case Kind::text:
        return v.isString() ? v : fallback;
    case Kind::flag:
        return v.isBool() ? v : fallback;
    case Kind::real:
        return v.isDouble() ? v : fallback;
    case Kind::whole:
        // A number that json::integer() gives no result for also falls back, so a whole setting
        // yields a whole number either way.
        return v.isDouble() ? QJsonValue(json::integer(v).value_or(fallback.toInteger()))
                            : fallback;
    }
    return fallback;
}

// Built at the first call and kept until the program ends, so pointers from choiceOf() stay valid.
// The order here is not the page order: a new row also needs a choiceBlock() in blocks() to
// appear.
const std::vector<Choice>& choices() {
    static const std::vector<Choice> table{
        {"subtitleSize",
         Kind::real,
         44.0,
         "Subtitle size",
         "sliders",
         "",
         {{"Small", 32.0}, {"Medium", 44.0}, {"Large", 56.0}, {"Extra large", 72.0}}},
        {"subtitleColor",
         Kind::text,
         "#FFFFFF",
         "Subtitle colour",
         "star",
         "",
         {{"White", "#FFFFFF"}, {"Yellow", "#FFE45C"}, {"Cyan", "#7FE3FF"}, {"Green", "#9BFF8A"}}},
        {"subtitleBackground",
         Kind::real,
         0.0,
         "Subtitle background",
         "grid",
         "An outline reads well on most pictures; a box helps on bright ones.",
         {{"Outline", 0.0}, {"See-through box", 0.5}, {"Solid box", 0.85}}},
        {"subtitlePosition",
         Kind::real,
         48.0,
         "Subtitle position",
         "sliders",
         "",
         {{"Bottom", 24.0}, {"A little higher", 48.0}, {"Higher", 110.0}}},
        {"subtitleLanguage",
         Kind::text,
         "eng",
         "Subtitle language",
         "search",
         "Subtitles from addons (like OpenSubtitles) in this language are listed first.",
         {{"English", "eng"},
          {"Spanish", "spa"},
          {"French", "fre"},
          {"German", "ger"},
          {"Italian", "ita"},
          {"Portuguese", "por"},
          {"Dutch", "dut"},
          {"Swedish", "swe"},
          {"Polish", "pol"},
          {"Russian", "rus"},
          {"Turkish", "tur"},
          {"Arabic", "ara"},
          {"Hindi", "hin"},
          {"Japanese", "jpn"},
          {"Korean", "kor"},
          {"Chinese", "chi"}}},
        {"audioLanguage",
         Kind::text,
         "eng",
         "Audio language",
         "tv",
         "Original plays the version the title was made in, with whatever audio the source has "
         "as its main track.",
         {{"English", "eng"},
          {"Original", "original"},
          {"Spanish", "spa"},
          {"French", "fre"},
          {"German", "ger"},
          {"Italian", "ita"},
          {"Portuguese", "por"},
          {"Japanese", "jpn"},
          {"Korean", "kor"},
          {"Hindi", "hin"}}},
        {"skipIntro",
         Kind::text,
         "button",
         "Skip intro",
         "play",
         "Intro, recap and credits times come from IntroDB and AniSkip, and from the video's "
         "chapters.",
         {{"Show a Skip button", "button"}, {"Skip on its own", "auto"}, {"Off", "off"}}},
        {"upNextSeconds",
         Kind::whole,
         10,
         "Countdown",
         "play",
         "",
         {{"5 s", 5}, {"10 s", 10}, {"15 s", 15}, {"30 s", 30}}},
    };
    return table;
}

// "subtitleStart" is a text shown as a switch: on for "remember".
constexpr const char* kRemember = "subtitleStart";

// A new row also needs its key in one of the switchBlock() lists in blocks(); rebuild() and
// toggle() pick it up from here without a change.
const std::vector<Switch>& switchRows() {
    static const std::vector<Switch> table{
        {"autoplay", "Autoplay",
         "Play starts the best source straight away. Off: Play opens the source list. The "
         "Sources button next to Play always opens the list.",
         "play", true},
        {"streamInfo", "Stream info",
         "Resolution, codecs, bitrate, download speed and dropped frames in a corner, from the "
         "start of every video. In the player: the info button, or I.",
         "tv", false},
        {"subtitleBold", "Bold subtitles", "", "sliders", true},
        {"autoSubSync", "Automatic subtitle sync",
         "Subtitles from addons are lined up with the speech by themselves, even ones made for a "
         "different release. It reads a few minutes of the audio first, which uses some extra "
         "data. Also in the player: the timing button.",
         "sliders", false},
        {kRemember, "Remember subtitles for each show",
         "Every episode starts with the subtitle language you picked last. Off: always start "
         "without subtitles.",
         "check", true},
        {"nightMode", "Night mode",
         "Loud scenes are quieter and dialogue a little louder, for watching late without waking "
         "anyone. Works with Dolby Digital audio (DD / DD+, most sources); other audio plays as "
         "normal. Also in the player: the moon button, or B.",
         "star", false},
        {"upNext", "Up Next",
         "When an episode reaches its credits, the next one starts after a countdown, on a "
         "matching source.",
         "play", true},
        {"hideSpoilers", "Hide spoilers",
         "Blurs the pictures and hides the names and stories of episodes you haven't watched.",
         "close", false},
        {"torrentDirect", "Play torrents without debrid",
         "Torrent sources play through Vantrel itself when no debrid service has them, "
         "downloading while you watch (and sharing with others, as torrents do). Debrid is still "
         "used first when connected. Starting can take a little while.",
         "download", false},
        {"cachedOnly", "Only cached sources",
         "Hides debrid sources that would have to download first: links marked \"download\" and "
         "torrents your debrid service doesn't have ready. Play now never picks them.",
         "check", false},
        {"contentWarnings", "Content warnings",
         "When a title starts: its age rating and IMDb's advisories (violence, language, "
         "nudity…) for a few seconds.",
         "user", true},
        {"episodeAlerts", "New episode alerts",
         "A desktop notification when a new episode of a show in your library or watch history "
         "comes out.",
         "tv", true},
    };
    return table;
}

// Null for a key that is not in the table, a switch's key included; choose() relies on this to
// ignore such keys.
const Choice* choiceOf(const QString& key) {
    for (const Choice& c : choices())
        if (key == QLatin1String(c.key)) return &c;
    return nullptr;
}

const Switch* switchOf(const QString& key) {
    for (const Switch& s : switchRows())
        if (key == QLatin1String(s.key)) return &s;
    return nullptr;
}

// The key has to be in choices(), as the result of choiceOf() is used without a test. The block
// carries the labels but not the values: the page knows a chip by its index, which is why
// selectedIndex() and choose() both count in the order of the table.
QVariantMap choiceBlock(const char* key) {
    const Choice& c = *choiceOf(QLatin1String(key));
    QStringList labels;
    for (const Chip& chip : c.chips)
        labels << QString::fromUtf8(chip.label);
    return {{"kind", "choice"},
            {"key", QString::fromLatin1(c.key)},
            {"title", QString::fromUtf8(c.title)},
            {"icon", QString::fromLatin1(c.icon)},
            {"note", QString::fromUtf8(c.note)},
            {"chips", labels}};
}

// Rows come out in the order of the keys given, and each key has to be in switchRows(). The on or
// off state is left out on purpose of the fixed block; the page gets it from switchOn().
QVariantMap switchBlock(std::initializer_list<const char*> keys) {
    QVariantList rows;
    for (const char* key : keys) {
        const Switch& s = *switchOf(QLatin1String(key));
        rows << QVariantMap{{"key", QString::fromLatin1(s.key)},
                            {"title", QString::fromUtf8(s.title)},
                            {"subtitle", QString::fromUtf8(s.subtitle)},
                            {"icon", QString::fromLatin1(s.icon)}};
    }
    return {{"kind", "switches"}, {"rows", rows}};
}

// Numbers equal by value (44.0 is 44), texts byte for byte, nothing across kinds.
bool same(const QJsonValue& a, const QJsonValue& b) {
    if (a.isDouble() && b.isDouble()) return a.toDouble() == b.toDouble();
    if (a.isString() && b.isString()) return a.toString() == b.toString();
    return false;
}

} // namespace

PlayerSettingsModel::PlayerSettingsModel(QObject* parent)
    : PlayerSettingsModel(programEnv().core, parent) {}

// With settings_ still empty, rebuild() fills the maps and the preview from the defaults, so the
// page has something complete to draw before start() is called.
PlayerSettingsModel::PlayerSettingsModel(CoreLink& core, QObject* parent)
    : QObject(parent), core_(core) {
    rebuild();
}

// The last known value is applied before subscribing, so the page need not wait for the next
// event. started_ keeps a second call from adding a second listener.
void PlayerSettingsModel::start() {
    if (started_) return;
    started_ = true;
    const QJsonValue last = core_.last(names::event::playerSettings);
    if (last.isObject()) setSettings(last.toObject());
    std::weak_ptr<bool> alive = alive_;
    core_.on(names::event::playerSettings, [this, alive](const QJsonValue& v) {
        // An event that is not an object is ignored and the settings shown so far stay. The alive
        // test comes first because the listener may run after the model is gone.
        if (!alive.expired() && v.isObject()) setSettings(v.toObject());
    });
}

void PlayerSettingsModel::setSettings(const QJsonObject& settings) {
    if (settings == settings_) return;
    settings_ = settings;
    rebuild();
}

// Computes the whole new picture from settings_, compares it with the old one and signals the
// differences. Settings that differ only in a key the page does not show end here without a
// signal.
void PlayerSettingsModel::rebuild() {
    QVariantMap selection, switches;
    for (const Choice& c : choices()) {
        const QJsonValue current = read(settings_, c.key, c.kind, c.fallback);
        // The first equal chip wins, and -1 remains when none is equal. For "upNextSeconds", a
        // stored 15 gives index 2, while 20 matches no chip and gives -1.
        int selected = -1;
        for (std::size_t i = 0; i < c.chips.size() && selected < 0; ++i)
            if (same(current, c.chips[i].value)) selected = int(i);
        selection.insert(QString::fromLatin1(c.key), selected);
    }
    for (const Switch& s : switchRows()) {
        // "subtitleStart" is on only for the text "remember": "off" or another text shows off,
        // while an absent or non-text value takes the default and shows on.
        const bool on =
            QLatin1String(s.key) == QLatin1String(kRemember)
                ? read(settings_, s.key, Kind::text, "remember").toString() == "remember"
                : read(settings_, s.key, Kind::flag, s.fallback).toBool();
        switches.insert(QString::fromLatin1(s.key), on);
    }
    // Both comparisons have to run before the moves below replace the old maps.
    const bool selectionMoved = selection != selection_;
    const bool switchesMoved = switches != switches_;
    // The new maps have to be in place before the preview is compared, because previewBold() reads
    // switches_ and not settings_.
    selection_ = std::move(selection);
    switches_ = std::move(switches);
    // The three comparisons get their own variables instead of one joined condition, so that a
    // change in the text does not skip the check of the box or the place.
    const bool textMoved =
        changedSince(previewText_, {previewSize(), previewColor(), previewBold()});
    const bool boxMoved = changedSince(previewBox_, {previewBox()});
    const bool placeMoved = changedSince(previewPlace_, {previewBottom()});
    // The preview can move while the chips do not: a stored size going from 45 to 46 leaves the
    // index at -1 but takes the preview from 22.5 to 23.
    if (!selectionMoved && !switchesMoved && !textMoved && !boxMoved && !placeMoved) return;
    // Raised once per rebuild, however many parts moved, and before the first signal, so a binding
    // that wakes up reads the new number.
    ++revision_;
    if (switchesMoved) emit switchesChanged();
    if (textMoved) emit previewTextChanged();
    if (boxMoved) emit previewBoxChanged();
    if (placeMoved) emit previewPlaceChanged();
    emit changed();
}

// Built once and shared by all instances, which works because it holds no current value. The state
// belongs in selection_ and switches_.
QVariantList PlayerSettingsModel::blocks() const {
    static const QVariantList table{
        QVariantMap{{"kind", "external"}, {"title", "Play videos in"}, {"icon", "tv"}},
        switchBlock({"autoplay", "streamInfo"}),
        QVariantMap{{"kind", "preview"}},
        choiceBlock("subtitleSize"),
        choiceBlock("subtitleColor"),
        choiceBlock("subtitleBackground"),
        choiceBlock("subtitlePosition"),
        switchBlock({"subtitleBold", "autoSubSync", kRemember}),
        choiceBlock("subtitleLanguage"),
        choiceBlock("audioLanguage"),
        choiceBlock("skipIntro"),
        switchBlock({"nightMode"}),
        switchBlock({"upNext"}),
        switchBlock(
            {"hideSpoilers", "torrentDirect", "cachedOnly", "contentWarnings", "episodeAlerts"}),
        choiceBlock("upNextSeconds"),
        QVariantMap{{"kind", "note"},
                    {"note", QString::fromUtf8(
                                 "In the player: the timing button (or G and H) moves subtitles "
                                 "earlier or later, and the volume goes up to 200% for quiet "
                                 "streams.")}},
    };
    return table;
}

bool PlayerSettingsModel::countdownShown() const {
    return switches_.value("upNext").toBool();
}

// The preview is drawn at half the stored size: 44 gives 22. The default repeats the one in
// choices() and has to stay equal to it, or the preview and the selected chip would disagree while
// nothing is stored. The same goes for the other preview getters that name a default.
double PlayerSettingsModel::previewSize() const {
    return read(settings_, "subtitleSize", Kind::real, 44.0).toDouble() * 0.5;
}

// "#FFE45C" loses its "#", gains "FF" in front and is read as FFFFE45C, an opaque yellow. Only the
// first "#" is removed, so a second one fails the digit test and gives white.
QColor PlayerSettingsModel::subtitleColor(const QString& stored) {
    QString hex = stored;
    const qsizetype hash = hex.indexOf('#');
    if (hash >= 0) hex.remove(hash, 1);
    hex.prepend(QStringLiteral("FF"));
    bool ok = false;
    // Eight hexadecimal digits fill the 32 bits of an ARGB value. A longer text, such as
    // "#FFE45C80" with its ten characters after the prefix, leaves ok false and ends as white.
    const uint argb = hex.size() <= 8 ? hex.toUInt(&ok, 16) : 0;
    // toUInt accepts a sign and a "0x"; a colour is hexadecimal digits only.
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]+$"));
    if (!ok || !digits.match(hex).hasMatch()) return QColor(Qt::white);
    return QColor::fromRgba(argb);
}

QColor PlayerSettingsModel::previewColor() const {
    return subtitleColor(read(settings_, "subtitleColor", Kind::text, "#FFFFFF").toString());
}

bool PlayerSettingsModel::previewBold() const {
    return switches_.value("subtitleBold").toBool();
}

// Zero and negative values both come out as 0, which previewOutline() takes as "no box, draw the
// outline".
double PlayerSettingsModel::previewBox() const {
    const double box = read(settings_, "subtitleBackground", Kind::real, 0.0).toDouble();
    return box > 0 ? box : 0;
}

// Half the stored distance plus a fixed 10: the chips' values 24, 48 and 110 give 22, 34 and 65.
double PlayerSettingsModel::previewBottom() const {
    return read(settings_, "subtitlePosition", Kind::real, 48.0).toDouble() * 0.5 + 10;
}

// An unknown key or an index outside the chips sends nothing. For "skipIntro", index 1 sends the
// text "auto".
void PlayerSettingsModel::choose(const QString& key, int index) {
    const Choice* c = choiceOf(key);
    if (!c || index < 0 || index >= int(c->chips.size())) return;
    core_.send(names::cmd::player_set,
               {{"key", key}, {"value", c->chips[std::size_t(index)].value}});
}

// The opposite is taken from the state last shown, so a second call before the next event sends
// the same value again. "subtitleStart" goes out as "off" or "remember", the others as a boolean.
void PlayerSettingsModel::toggle(const QString& key) {
    if (!switchOf(key)) return;
    const bool on = switches_.value(key).toBool();
    const QJsonValue value =
        key == QLatin1String(kRemember) ? QJsonValue(on ? "off" : "remember") : QJsonValue(!on);
    core_.send(names::cmd::player_set, {{"key", key}, {"value", value}});
}

} // namespace vt::settings
