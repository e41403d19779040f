/*
 * Turns the settings state held by RetroSettings into the rows of one settings page, and turns the
 * player's choices on those rows into changes of that state. page() settles the current page's key
 * (a Basic name, "sys:" with a system id, or "adv:" with a section name), rail() lists the keys to
 * pick from, and rebuild() runs the matching page routine between rows_.begin() and
 * rows_.publish(). The rows' callbacks don't touch the rows: they write to settings_, and its
 * changed() signal runs rebuild() again. Callbacks run long after the page routine has returned,
 * so they hold copies of ids and texts, or pointers to string literals.
 */
#include "features/games/retro_settings_model.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "features/games/retro_data.h"
#include "state/texts.h"

#include <QFile>
#include <QJsonArray>
#include <cmath>

namespace vt::games {

namespace {

// The absent text is returned for a missing key and also for a value that isn't a string: a JSON
// true under the key is not read as "true" but gives `absent`.
QString textOf(const QJsonObject& map, const QString& key, const char* absent) {
    const QJsonValue v = map.value(key);
    return v.isString() ? v.toString() : QString::fromLatin1(absent);
}

// Compares with the exact text "true", so "1" or "True" counts as off.
bool isTrue(const QJsonObject& map, const char* key, const char* absent) {
    return textOf(map, QLatin1String(key), absent) == QLatin1String("true");
}

// Matches the section names exactly; a section with another name gets "sliders". rail() and
// advancedPage() both ask here, so an entry and its page's header show the same icon.
const char* sectionIcon(const QString& section) {
    if (section == QLatin1String("Picture")) return "tv";
    if (section == QLatin1String("Sound")) return "volume";
    if (section == QLatin1String("Rewind and fast-forward")) return "rewind";
    return "sliders";
}

// Lets ids and values come as JSON strings or numbers: "snes" stays "snes" and 2.0 becomes "2".
// Booleans, null, objects and missing values give an empty text.
QString text(const QJsonValue& v) {
    return v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble()) : QString();
}

// A shader's picture in the module's resources, or none while the tree has no picture for it
// (they are rendered from presets the tree doesn't hold), so the card shows its empty frame
// instead of an image that fails to load.
QString shaderPicture(const QString& id) {
    // QFile needs the ":/" form and the screen needs a URL, so the same path is tested as
    // ":/qt/..." and returned as "qrc:/qt/...".
    const QString path = QStringLiteral(":/qt/qml/Vantrel/assets/retro_shaders/") + id + ".png";
    return QFile::exists(path) ? QStringLiteral("qrc") + path : QString();
}

} // namespace

RetroSettingsModel::RetroSettingsModel(QObject* parent)
    : RetroSettingsModel(programEnv(), parent) {}

// settings_ is a reference to the env's shared copy, so changes made through another user of that
// copy reach this model too. The connections are made before load(), so its answer can't be
// missed.
RetroSettingsModel::RetroSettingsModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env), settings_(RetroSettings::of(env)) {
    connect(&settings_, &RetroSettings::changed, this, &RetroSettingsModel::rebuild);
    connect(&settings_, &RetroSettings::updated, this, [this](const QJsonObject& outcome) {
        // The outcome isn't part of the settings state, so it is kept in message_ for
        // updatesPage(), and the rows are made again here instead of waiting for changed().
        message_ =
            json::isTrue(outcome.value("ok"))
                ? QStringLiteral("Everything is up to date.")
                : QStringLiteral("The update stopped: ") +
                      (outcome.value("error").isString() ? outcome.value("error").toString()
                                                         : QStringLiteral("unknown problem"));
        rebuild();
    });
    // The rows are built at once from whatever the shared state holds, without waiting for the
    // answer to load(). Before the first state that is an empty object, which the page routines
    // read as "everything absent".
    settings_.load();
    rebuild();
}

RetroSettingsModel::~RetroSettingsModel() {
    *alive_ = false;
}

// The index matters until open() is first called: 1 means a system's page, 2 the first Advanced
// section, and other numbers Controls.
void RetroSettingsModel::setPageIndex(int index) {
    if (index == pageIndex_) return;
    pageIndex_ = index;
    rebuild();
}

// Used by page() while the index is 1 and open() hasn't been called. Index and system can be set
// in either order, since both rebuild the rows.
void RetroSettingsModel::setSystemId(const QString& id) {
    if (id == system_) return;
    system_ = id;
    rebuild();
}

// Groups the Advanced rows by section, in the order in which the sections first appear, even when
// a section's rows aren't next to each other: rows of sections A, B, A give A with the first and
// third row, then B with the second. Rows without a section are gathered under an empty name.
QList<std::pair<QString, QJsonArray>> RetroSettingsModel::sections(const QJsonArray& advanced) {
    QList<std::pair<QString, QJsonArray>> out;
    for (const QJsonValue& v : advanced) {
        const QString section = v.toObject().value("section").toString();
        auto it = std::find_if(out.begin(), out.end(), [&](auto& s) { return s.first == section; });
        if (it == out.end()) {
            out.append({section, {}});
            // append() may move the list's storage, which would leave the old iterator invalid, so
            // it is taken again.
            it = out.end() - 1;
        }
        it->second.append(v);
    }
    return out;
}

// A key chosen through open() wins over the page index and system id. A bare "sys:" or "adv:"
// means the first system or section: with "snes" first in the library, "sys:" becomes "sys:snes",
// and with no systems it becomes "controls". A key that names nothing in the state is returned
// unchanged; rebuild() deals with it.
QString RetroSettingsModel::page() const {
    QString key = chosen_           ? key_
                  : pageIndex_ == 1 ? (system_.isEmpty() ? QStringLiteral("sys:")
                                                         : QStringLiteral("sys:") + system_)
                  : pageIndex_ == 2 ? QStringLiteral("adv:")
                                    : QStringLiteral("controls");
    const QJsonArray systems = settings_.state().value("librarySystems").toArray();
    const auto secs = sections(settings_.state().value("advanced").toArray());
    if (key == QLatin1String("sys:"))
        key = systems.isEmpty() ? QStringLiteral("controls")
                                : QStringLiteral("sys:") + text(systems[0].toObject().value("id"));
    if (key == QLatin1String("adv:"))
        key = secs.isEmpty() ? QStringLiteral("controls") : QStringLiteral("adv:") + secs[0].first;
    return key;
}

QVariantList RetroSettingsModel::rail() const {
    const QString current = page();
    QVariantList out;
    // An empty `system` means an entry without a colour swatch; "colorA" and "colorB" are in the
    // map only when "swatch" is true.
    auto item = [&](const QString& key, const QString& label, const QString& icon,
                    const QString& system = {}) {
        QVariantMap m{{"kind", "item"},
                      {"key", key},
                      {"label", label},
                      {"icon", icon},
                      {"current", key == current},
                      {"swatch", !system.isEmpty()}};
        if (!system.isEmpty()) {
            const auto [a, b] = systemColors(system);
            m.insert("colorA", a);
            m.insert("colorB", b);
        }
        out.append(m);
    };
    out.append(QVariantMap{{"kind", "label"}, {"label", "Basic"}});
    item("controls", "Controls", "remote");
    item("picture", "Picture", "tv");
    item("response", "Response", "speed");
    item("rewind", "Rewind & fast-forward", "rewind");
    item("cheats", "Cheats", "star");
    item("updates", "Online Updater", "download");
    const QJsonArray systems = settings_.state().value("librarySystems").toArray();
    if (!systems.isEmpty()) out.append(QVariantMap{{"kind", "label"}, {"label", "Systems"}});
    for (const QJsonValue& s : systems) {
        const QString id = text(s.toObject().value("id"));
        // A system with an empty id is passed as a space, because item() would take an empty text
        // for "no system" and leave out the swatch.
        item(QStringLiteral("sys:") + id, text(s.toObject().value("name")), {},
             id.isEmpty() ? " " : id);
    }
    const auto secs = sections(settings_.state().value("advanced").toArray());
    if (!secs.isEmpty()) out.append(QVariantMap{{"kind", "label"}, {"label", "Advanced"}});
    for (const auto& s : secs)
        item(QStringLiteral("adv:") + s.first, s.first, QString::fromLatin1(sectionIcon(s.first)));
    return out;
}

// From here on the page index and system id no longer decide the page, as nothing in this code
// sets chosen_ back. The key isn't checked: an unknown one ends at Controls in rebuild().
void RetroSettingsModel::open(const QString& key) {
    chosen_ = true;
    key_ = key;
    rebuild();
}

// Carries out what systemPage() noted when "Back to Basic" was picked: the keys the system had at
// that time, not those it holds now. The loop runs over a copy because each set() can lead to
// rebuild() and to whatever listens to changed(). Without a noted list it does nothing.
void RetroSettingsModel::backToBasic() {
    const QStringList keys = confirmKeys_;
    for (const QString& key : keys)
        settings_.set(key, std::nullopt, confirmSystem_);
}

// ---- the pages' tables ------------------------------------------------------------------

namespace {

using Option = controls::SettingRows::Option;

// One choice of a page's list: its stored text, its name and what it does.
struct Choice {
    // The text as it is stored in the settings, not a position in the list.
    const char* id;
    const char* name;
    // Null when the name says enough; options() turns that into an empty text.
    const char* about;
};

// "Same as Basic" has no id. Picking it hands the callback an empty SettingValue, which set()
// takes as "remove the key", and a row whose key is absent shows this option by the same rule. So
// options(kOnOff, true) gives three options: nothing, "true" and "false".
std::vector<Option> options(std::initializer_list<Choice> choices, bool sameAsBasic = false) {
    std::vector<Option> out;
    if (sameAsBasic) out.push_back({std::nullopt, QStringLiteral("Same as Basic"), {}});
    for (const Choice& c : choices)
        out.push_back({QString::fromUtf8(c.id), QString::fromUtf8(c.name),
                       QString::fromUtf8(c.about ? c.about : "")});
    return out;
}

// "custom" is offered only when the buttons already match none of the layouts, so that the row has
// an option to show. It can't be applied, and the callbacks on both pages ignore it.
std::vector<Option> layoutOptions(bool sameAsBasic, bool custom) {
    std::vector<Option> out;
    if (sameAsBasic) out.push_back({std::nullopt, QStringLiteral("Same as Basic"), {}});
    for (const ButtonLayout& l : buttonLayouts())
        out.push_back(
            {QString::fromLatin1(l.id), QString::fromUtf8(l.name), QString::fromUtf8(l.about)});
    if (custom) out.push_back({QStringLiteral("custom"), QStringLiteral("Your own remap"), {}});
    return out;
}

// The ids are stored values and have gaps, so the third choice is "3". They must not be renumbered
// when a choice is added or moved.
const std::initializer_list<Choice> kStick{
    {"0", "None", "The stick works as a stick; only the D-pad moves."},
    {"1", "Left Analog",
     "The left stick works as the D-pad, except in games that use the stick themselves (N64, "
     "PSP, some PlayStation games)."},
    {"3", "Left Analog (Forced)",
     "The left stick is always the D-pad, even in games that use the stick."},
};

const std::initializer_list<Choice> kFramesAhead{
    {"1", "1 frame", nullptr},
    {"2", "2 frames", nullptr},
    {"3", "3 frames", nullptr},
    {"4", "4 frames", nullptr},
};

// The frame delays; the Basic page adds "Automatic" after "Off".
const Choice kDelayOff{"0", "Off", "The controller is read at the start of each frame."};
// "auto" is not a value of "video_frame_delay": responsePage() turns it into a second key,
// "video_frame_delay_auto". A system page's row writes a single key, so responseOverrides() leaves
// this choice out.
const Choice kDelayAuto{
    "auto", "Automatic",
    "As late as this PC can manage, backing off when it can't keep up. Recommended."};
const Choice kDelay4{"4", "4 ms", "A little later: fine on almost any PC."};
const Choice kDelay8{"8", "8 ms", "Later still: needs a fast PC."};
const Choice kDelay12{"12", "12 ms",
                      "The latest: only for a 60 Hz screen and a fast PC, else the game slows "
                      "down."};

// Whole numbers, because rewindPage() rounds the stored ratio before looking for it here.
const std::initializer_list<Choice> kFastForward{
    {"0", "As fast as it goes", nullptr},
    {"2", "2×", nullptr},
    {"3", "3×", nullptr},
    {"4", "4×", nullptr},
};

// "22" is also what picturePage() assumes while the key is absent, and "24" is what its "Fill the
// screen" switch stores, so a change to either id has to be made in both places.
const std::initializer_list<Choice> kShapes{
    {"22", "From the game", "The shape the game had on a TV."},
    {"0", "4:3", "An old TV's shape."},
    {"15", "8:7", "The SNES's own picture, a little narrower."},
    {"21", "Square pixels", "The console's raw picture, every pixel square."},
    {"24", "Fill the screen", "Stretched to the whole screen, with no black borders."},
};

const std::initializer_list<Choice> kOnOff{{"true", "On", nullptr}, {"false", "Off", nullptr}};

// A global switch: label, help, icon, key, and the value that counts while the key is absent.
struct Flag {
    const char* label;
    const char* help;
    const char* icon;
    // Has to be a string literal or other text that lives on, since flag()'s callback keeps the
    // pointer and not a copy.
    const char* key;
    // Used for showing the switch only. It isn't written to the settings until the player moves
    // the switch.
    const char* absent;
};

const Flag kRunAhead{"Run-ahead",
                     "The emulator runs a few frames ahead and shows the result, so a press shows "
                     "up sooner. Needs a faster PC.",
                     "forward", "run_ahead_enabled", "false"};
// Unlike the other flags here, this one counts as on while its key is absent.
const Flag kSecondInstance{"Use a second instance",
                           "Smoother sound with run-ahead, at the cost of more memory.", "grid",
                           "run_ahead_secondary_instance", "true"};
const Flag kPreemptive{"Preemptive frames",
                       "Like run-ahead, but it only does the extra work when you press something. "
                       "Lighter on a slow PC.",
                       "speed", "preemptive_frames_enable", "false"};
const Flag kTiming[] = {
    {"Hard GPU sync", "The graphics card holds no frames in waiting: less lag, a little more work.",
     "sliders", "video_hard_sync", "false"},
    {"Variable refresh (G-Sync / FreeSync)",
     "For screens that have it: each frame shows the moment it's ready, at the game's own speed.",
     "tv", "vrr_runloop_enable", "false"},
};
const Flag kRewind{"Rewind",
                   "Keeps the last few seconds so you can go back. Uses memory, and a lot of speed "
                   "for big games like PSP ones.",
                   "rewind", "rewind_enable", "false"};
const Flag kFrameStats{"Frame stats",
                       "Frame timing, the emulator's speed and the sound buffer over the game. F3 "
                       "or the pause menu switches them while playing.",
                       "info", "vt_frame_stats", "false"};
const Flag kCheats{"Cheats",
                   "The cheats you've switched on for a game apply as it starts (RetroArch's Apply "
                   "Cheats After Load).",
                   "star", "vt_cheats", "false"};

// The Controls page's fixed lines: icon, label, value.
const std::array<std::array<const char*, 3>, 4> kWhilePlaying{{
    {"pause", "Pause menu", "Xbox button, or View + Menu · Esc"},
    {"forward", "Fast-forward", "Hold View + right trigger · L, or Space to switch"},
    {"rewind", "Rewind", "Hold View + left trigger · R"},
    {"power", "Quit the game", "Hold View for 3 seconds"},
}};

// A system page's choice of an override: label, help, icon, key and its choices after "Same as
// Basic".
struct Override {
    const char* label;
    const char* help;
    const char* icon;
    const char* key;
    // Built with "Same as Basic" first, so that an override can be taken away again from its own
    // row.
    std::vector<Option> choices;
};

// Built on the first call and then shared by the system pages; the rows hold nothing about a
// particular system, whose id is added by systemPage().
const std::vector<Override>& pictureOverrides() {
    static const std::vector<Override> rows{
        {"Shape", nullptr, "fullscreen", "aspect_ratio_index", options(kShapes, true)},
        {"Whole-number scaling", "Every pixel the same size; leaves a border.", "grid",
         "video_scale_integer", options(kOnOff, true)},
        {"Smooth pixels", nullptr, "tv", "video_smooth", options(kOnOff, true)},
        {"Upright arcade games", nullptr, "restart", "video_allow_rotate", options(kOnOff, true)},
    };
    return rows;
}

// Each row writes one key, and the Rewind and Run-ahead rows use the same keys as the Basic
// switches, stored under the system instead of globally.
const std::vector<Override>& responseOverrides() {
    static const std::vector<Override> rows{
        {"Run-ahead", nullptr, "forward", "run_ahead_enabled", options(kOnOff, true)},
        {"Frames ahead", nullptr, "timing", "run_ahead_frames", options(kFramesAhead, true)},
        {"Frame delay", nullptr, "timing", "video_frame_delay",
         options({kDelayOff, kDelay4, kDelay8, kDelay12}, true)},
        {"Rewind", "Big games (PSP, N64) can stutter with it on.", "rewind", "rewind_enable",
         options(kOnOff, true)},
    };
    return rows;
}

// The overload for the tables' plain texts; a null one, such as an override without help, becomes
// an empty text.
QString text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace

// ---- the rows ---------------------------------------------------------------------------

void RetroSettingsModel::header(const QString& title, const QString& subtitle, const QString& icon,
                                const QString& system) {
    // An empty system gets the fixed green pair used by the Basic and Advanced pages. systemPage()
    // passes a space for an empty id so that it still gets a system's colours.
    const auto [a, b] =
        system.isEmpty() ? std::pair(QColor("#107C10"), QColor("#0B5A0B")) : systemColors(system);
    rows_.header(title, subtitle, icon, a, b);
}

void RetroSettingsModel::flag(const char* label, const char* help, const char* icon,
                              const char* key, const char* absent) {
    // Stores "false" when switched off instead of removing the key, so that off remains a choice
    // of the player's own. responsePage() relies on this: its "Not set yet" text goes by whether
    // the keys are present, not by their values.
    rows_.toggle(text(label), text(help), text(icon), isTrue(settings_.ra(), key, absent),
                 [this, key](bool on) {
                     settings_.set(QLatin1String(key),
                                   on ? QStringLiteral("true") : QStringLiteral("false"));
                 });
}

// Makes the whole page again on every change. Page routines just add rows, so they have to run
// between begin() and publish(). changed() comes last, when the new rows are already published,
// and tells listeners to read the rail and page again.
void RetroSettingsModel::rebuild() {
    rows_.begin();
    using Page = void (RetroSettingsModel::*)();
    // The keys here must match those rail() gives its Basic entries; an entry without a line in
    // this table would open Controls.
    static const std::array<std::pair<const char*, Page>, 6> basic{{
        {"controls", &RetroSettingsModel::controlsPage},
        {"picture", &RetroSettingsModel::picturePage},
        {"response", &RetroSettingsModel::responsePage},
        {"rewind", &RetroSettingsModel::rewindPage},
        {"cheats", &RetroSettingsModel::cheatsPage},
        {"updates", &RetroSettingsModel::updatesPage},
    }};
    const QString key = page();
    bool built = false;
    for (const auto& [name, build] : basic)
        if (!built && key == QLatin1String(name)) {
            (this->*build)();
            built = true;
        }
    // Both prefixes are four characters long, so mid(4) leaves the name: "sys:snes" gives "snes".
    // The id is looked up in the library again, because the page needs the system's name and
    // because the library may have changed since the key was chosen. If two systems share an id,
    // the first one is used.
    if (!built && key.startsWith(QLatin1String("sys:"))) {
        const QString id = key.mid(4);
        for (const QJsonValue& s : settings_.state().value("librarySystems").toArray())
            if (!built && text(s.toObject().value("id")) == id) {
                systemPage(id, text(s.toObject().value("name")));
                built = true;
            }
    }
    if (!built && key.startsWith(QLatin1String("adv:"))) {
        const QString name = key.mid(4);
        for (const auto& [section, rows] : sections(settings_.state().value("advanced").toArray()))
            if (!built && section == name) {
                advancedPage(section, rows);
                built = true;
            }
    }
    // Reached when the key is unknown, or when its system or section is no longer in the state.
    // Controls needs nothing from the state, so there is always a page to show.
    if (!built) controlsPage();
    rows_.publish();
    emit changed();
}

// ---- Basic pages --------------------------------------------------------------------------

void RetroSettingsModel::controlsPage() {
    const QJsonObject ra = settings_.ra();
    // A missing or unusable count reads as 0 and gives the "No Xbox-style controller" text.
    const qint64 pads = json::integer(settings_.state().value("pads")).value_or(0);
    header("Controls",
           pads == 0 ? QStringLiteral("No Xbox-style controller is connected right now.")
                     : QString::number(pads) +
                           (pads == 1 ? QStringLiteral(" controller is")
                                      : QStringLiteral(" controllers are")) +
                           QStringLiteral(" connected."),
           "remote");
    // Any text other than "manual", and an absent key, counts as automatic.
    const bool manual = textOf(ra, "vt_controller", "") == QLatin1String("manual");
    rows_.group("Controller set-up");
    // The core may answer after this model is gone. The weak pointer has expired by then, and the
    // answer is dropped before `this` is used.
    std::weak_ptr<bool> alive = alive_;
    rows_.choice(
        "Automatic",
        "Recognised from RetroArch's controller profiles, with every button set up for you.",
        "star", !manual, [this, alive] {
            // Goes to the core by a command of its own instead of through set(), so the local copy
            // isn't changed beforehand. After a success the state is loaded to show the result;
            // after a failure the rows stay as they are.
            env_.core.call(names::cmd::retro_setControls, {},
                           [this, alive](tl::expected<QJsonValue, QString> r) {
                               if (!alive.expired() && r) settings_.load();
                           });
        });
    // Stores nothing itself: the set-up is done by whoever listens to setupRequested(). The row
    // can be picked while it is already on, which is how the set-up is redone.
    rows_.choice(manual ? "Set up by hand · Redo" : "Set up by hand",
                 "Press each button when asked, as a game front-end's own set-up has you do. "
                 "Player 1, Xbox-style controllers.",
                 "touch", manual, [this] { emit setupRequested(); });
    rows_.group("Layout");
    const QString layout = layoutOf(ra);
    rows_.select("Button layout", "Which button is which in the game.", "remote",
                 layoutOptions(false, layout == QLatin1String("custom")), layout,
                 [this](const SettingValue& id) {
                     // setLayout() treats an id it doesn't know as a removal of the button keys,
                     // so passing "custom" on would wipe the player's own remap instead of keeping
                     // it.
                     if (id != QStringLiteral("custom"))
                         settings_.setLayout(id.value_or(QString()));
                 });
    // Shows player 1's value, while a choice is written for all the players.
    rows_.select("Left stick as D-pad", "RetroArch's Analog to Digital Type.", "sliders",
                 options(kStick), textOf(ra, stickKey(1), "0"), [this](const SettingValue& id) {
                     // "None" is the player's own default: the keys are removed.
                     settings_.forPlayers(stickKey, id == QStringLiteral("0") ? std::nullopt : id);
                 });
    if (manual)
        rows_.notice("Your controller is set up by hand, so the layout swaps the buttons as you "
                     "set them up. Choose Automatic for the layouts as described.");
    rows_.group("While playing");
    for (const auto& [icon, label, value] : kWhilePlaying)
        rows_.info(text(label), text(value), text(icon));
}

void RetroSettingsModel::picturePage() {
    const QJsonObject ra = settings_.ra();
    header("Picture", "How the games look on your screen.", "tv");
    rows_.group("Screen");
    rows_.toggle("Fill the screen",
                 "Stretches the picture to the whole screen, with no black borders (RetroArch's "
                 "Aspect Ratio › Full). Games look wider than on the console.",
                 "fullscreen", textOf(ra, "aspect_ratio_index", "22") == QLatin1String("24"),
                 [this](bool on) {
                     // Filling the screen needs both keys: whole-number scaling left on would put
                     // a border round the stretched picture. Switching it off removes both, so
                     // each goes back to its default whatever it held before: a shape of "0"
                     // becomes "24" and then absent, which is read as "22".
                     if (on) {
                         settings_.set("aspect_ratio_index", QStringLiteral("24"));
                         settings_.set("video_scale_integer", QStringLiteral("false"));
                     } else {
                         settings_.set("aspect_ratio_index", std::nullopt);
                         settings_.set("video_scale_integer", std::nullopt);
                     }
                 });
    rows_.group("Shader", "Each picture shows the same test scene with that shader on.");
    // An absent key counts as "off". The list of shaders comes from the state, and the card whose
    // id equals this text is marked.
    const QString shader = textOf(ra, "vt_shader", "off");
    for (const QJsonValue& v : settings_.state().value("shaders").toArray()) {
        const QJsonObject s = v.toObject();
        const QString id = text(s.value("id"));
        rows_.picture(text(s.value("name")), text(s.value("about")), shaderPicture(id),
                      id == shader, [this, id] { settings_.set("vt_shader", id); });
    }
}

void RetroSettingsModel::responsePage() {
    const QJsonObject ra = settings_.ra();
    header("Response",
           "How quickly a press shows up on screen. Less lag makes games feel like they did on the "
           "console.",
           "speed");
    // Looks for the keys and not their values: a stored "false" is already a choice, and the text
    // about the automatic speed test would no longer be true.
    const bool unset =
        !ra.contains("run_ahead_enabled") && !ra.contains("preemptive_frames_enable");
    rows_.group("Run-ahead", unset ? QStringLiteral("Not set yet: Vantrel's player turns 1 frame "
                                                    "of run-ahead on by itself when its speed test "
                                                    "says this PC can easily afford it.")
                                   : QString());
    const bool ahead = isTrue(ra, kRunAhead.key, kRunAhead.absent);
    flag(kRunAhead.label, kRunAhead.help, kRunAhead.icon, kRunAhead.key, kRunAhead.absent);
    // Run-ahead and preemptive frames are two ways to the same end, so the second is offered only
    // while the first is off. Hiding a row doesn't change its key.
    if (ahead) {
        rows_.select("Frames ahead", "Most games feel right with 1; some fighting games like 2.",
                     "timing", options(kFramesAhead), textOf(ra, "run_ahead_frames", "1"),
                     [this](const SettingValue& id) { settings_.set("run_ahead_frames", id); });
        flag(kSecondInstance.label, kSecondInstance.help, kSecondInstance.icon, kSecondInstance.key,
             kSecondInstance.absent);
    } else {
        flag(kPreemptive.label, kPreemptive.help, kPreemptive.icon, kPreemptive.key,
             kPreemptive.absent);
    }
    rows_.group("Timing");
    // The automatic switch wins over the number: with "video_frame_delay_auto" at "true" and a
    // delay of "8", the row shows "Automatic".
    const QString delay = isTrue(ra, "video_frame_delay_auto", "false")
                              ? QStringLiteral("auto")
                              : textOf(ra, "video_frame_delay", "0");
    rows_.select("Frame delay", "Reads the controller later in each frame, so presses show sooner.",
                 "timing", options({kDelayOff, kDelayAuto, kDelay4, kDelay8, kDelay12}), delay,
                 [this](const SettingValue& id) {
                     // One choice sets both keys every time, so that neither keeps a value from
                     // the choice before. "auto" stores "true" and "0"; "8" stores "false" and
                     // "8". Without the first key, picking 8 ms after Automatic would still be
                     // shown as Automatic.
                     const bool automatic = id == QStringLiteral("auto");
                     settings_.set("video_frame_delay_auto", automatic ? "true" : "false");
                     settings_.set("video_frame_delay", automatic ? QStringLiteral("0") : id);
                 });
    for (const Flag& f : kTiming)
        flag(f.label, f.help, f.icon, f.key, f.absent);
    const QJsonArray tests = settings_.state().value("speedTests").toArray();
    // Leaves before the group's title, so that no empty group shows. A row that doesn't depend on
    // the speed tests has to be added above this line.
    if (tests.isEmpty()) return;
    rows_.group("Chosen for this PC",
                "Each emulator gets a short speed test the first time you play with it. Settings "
                "you choose yourself always win.");
    for (const QJsonValue& v : tests) {
        const QJsonObject t = v.toObject();
        // "budget" is a share of a frame and is rounded to whole percent: 0.25 shows as 25% and
        // 0.125 as 13%. A missing budget shows as 0%.
        rows_.info(text(t.value("emulator")),
                   QStringLiteral("Needs %1% of each frame · ")
                           .arg(std::llround(t.value("budget").toDouble(0) * 100)) +
                       text(t.value("chose")),
                   "puzzle");
    }
}

void RetroSettingsModel::rewindPage() {
    const QJsonObject ra = settings_.ra();
    header("Rewind & fast-forward", "Go back a few seconds, or speed through the slow parts.",
           "rewind");
    rows_.group({}, "While playing: hold View and the right trigger to fast-forward, View and the "
                    "left trigger to rewind. On a keyboard: Space, L and R.");
    flag(kRewind.label, kRewind.help, kRewind.icon, kRewind.key, kRewind.absent);
    // The stored ratio may be written with decimals, which would match none of the choices as
    // text, so "3.000000" is rounded to 3 and shown as "3". An absent key, or a text that isn't a
    // number, gives "0", "As fast as it goes".
    QString ratio = QStringLiteral("0");
    if (ra.contains("fastforward_ratio"))
        ratio = QString::number(std::llround(ra.value("fastforward_ratio").toString().toDouble()));
    rows_.select("Fast-forward speed", {}, "forward", options(kFastForward), ratio,
                 [this](const SettingValue& id) { settings_.set("fastforward_ratio", id); });
    flag(kFrameStats.label, kFrameStats.help, kFrameStats.icon, kFrameStats.key,
         kFrameStats.absent);
}

void RetroSettingsModel::cheatsPage() {
    header("Cheats", "Infinite lives, every item, and the rest of RetroArch's cheat lists.",
           "star");
    rows_.group({}, "Choose a game's cheats from its pause menu › Cheats. Cheat lists come with "
                    "the Online Updater.");
    flag(kCheats.label, kCheats.help, kCheats.icon, kCheats.key, kCheats.absent);
}

void RetroSettingsModel::updatesPage() {
    const QJsonObject state = settings_.state();
    header("Online Updater",
           "The latest controller profiles, game databases, cheats, shaders and core info from "
           "libretro, and the newest build of each emulator you use.",
           "download");
    rows_.group({}, "About 150 MB.");
    const QJsonValue updating = state.value("updating");
    // The status is taken from the first of these that applies: the update now running, the
    // outcome last told to this model, the date of the last update, and then "Never updated".
    // Nothing here clears message_, so once an outcome has come it stands in place of the date.
    QString status;
    double progress = 0;
    if (updating.isObject()) {
        const QJsonObject u = updating.toObject();
        // Either count may be missing. An unknown total shows as "?" in the text.
        const auto done = json::integer(u.value("done"));
        const auto total = json::integer(u.value("total"));
        status = text(u.value("step")) + QStringLiteral("  ·  ") +
                 QString::number(done.value_or(0)) + QStringLiteral(" of ") +
                 (total ? QString::number(*total) : QStringLiteral("?")) + QStringLiteral(" done");
        // A missing or zero total is replaced by 1 to avoid dividing by zero, and the clamp keeps
        // the result within the bar: 3 of 12 gives 0.25, while 3 of an unknown total gives 3/1,
        // cut to 1.
        progress = std::clamp(
            double(done.value_or(0)) / double(total.value_or(1) ? total.value_or(1) : 1), 0.0, 1.0);
    } else if (!message_.isEmpty()) {
        status = message_;
    } else if (auto at = json::integer(state.value("updatedAt"))) {
        // "updatedAt" is in milliseconds since the epoch, and the day shown is the one in this
        // PC's time zone.
        status = QStringLiteral("Last updated ") +
                 texts::shortDate(QDateTime::fromMSecsSinceEpoch(*at).date()) + QLatin1Char('.');
    } else {
        status = QStringLiteral("Never updated: using what came with Vantrel.");
    }
    // While an update runs the button is disabled, and the callback checks `on` as well, so a
    // press that still gets through starts no second one. The command is sent without waiting for
    // an answer: progress is read from the state's "updating", and the end comes through
    // updated().
    const bool on = updating.isObject();
    rows_.action(on ? "Updating…" : "Update now", !on, status, on, progress, [this, on] {
        if (!on) env_.core.send(names::cmd::retro_update, {});
    });
}

// ---- system and Advanced pages ----------------------------------------------------------

void RetroSettingsModel::systemPage(const QString& id, const QString& name) {
    const QJsonObject own = settings_.system(id);
    header(name,
           QStringLiteral("For ") + name +
               QStringLiteral(
                   " games only. Anything left on Same as Basic follows the Basic settings."),
           "remote", id.isEmpty() ? QStringLiteral(" ") : id);
    // An absent key gives nothing, which is the id of "Same as Basic", so a row without an
    // override shows that option.
    auto value = [&](const QString& key) -> SettingValue {
        return own.contains(key) ? SettingValue(own.value(key).toString()) : std::nullopt;
    };
    // This helper is used during the call and may refer to locals, but the rows' callbacks outlive
    // it and so copy the system id and the key pointer.
    auto overrides = [&](const std::vector<Override>& rows) {
        for (const Override& o : rows)
            rows_.select(text(o.label), text(o.help), text(o.icon), o.choices,
                         value(QLatin1String(o.key)),
                         [this, id, key = o.key](const SettingValue& v) {
                             settings_.set(QLatin1String(key), v, id);
                         });
    };
    rows_.group("Picture");
    // The shaders come from the state and not from a fixed table, so the "Same as Basic" option
    // has to be put in by hand here.
    std::vector<Option> shaders{{std::nullopt, QStringLiteral("Same as Basic"), {}}};
    for (const QJsonValue& v : settings_.state().value("shaders").toArray())
        shaders.push_back({text(v.toObject().value("id")), text(v.toObject().value("name")),
                           text(v.toObject().value("about"))});
    rows_.select("Shader", {}, "tv", shaders, value("vt_shader"),
                 [this, id](const SettingValue& v) { settings_.set("vt_shader", v, id); });
    overrides(pictureOverrides());
    rows_.group("Response");
    overrides(responseOverrides());
    rows_.group("Controls");
    // layoutOf() reads absent keys as the SNES values, so a system with no button keys would look
    // as if it had chosen "snes". The row therefore shows a layout only when at least one of
    // player 1's four button keys is stored for this system, and "Same as Basic" otherwise.
    bool ownLayout = false;
    for (const char* b : {"b", "a", "y", "x"})
        ownLayout = ownLayout || own.contains(buttonKey(1, b));
    const QString layout = layoutOf(own);
    rows_.select("Button layout", {}, "remote",
                 layoutOptions(true, ownLayout && layout == QLatin1String("custom")),
                 ownLayout ? SettingValue(layout) : std::nullopt,
                 [this, id](const SettingValue& v) {
                     // "Same as Basic" arrives as nothing and goes on as an empty id, for which
                     // setLayout() removes the system's button keys. "custom" is held back, as it
                     // would remove them too.
                     if (v != QStringLiteral("custom"))
                         settings_.setLayout(v.value_or(QString()), id);
                 });
    // Here "None" is stored, so that it overrides a global choice.
    rows_.select("Left stick as D-pad", {}, "sliders", options(kStick, true), value(stickKey(1)),
                 [this, id](const SettingValue& v) { settings_.forPlayers(stickKey, v, id); });
    rows_.group("Emulator");
    rows_.link("Emulator options",
               "The emulator's own settings (RetroArch's Core Options): region, accuracy, "
               "graphics and more.",
               "puzzle", [this, id, name] { emit optionsRequested(id, name); });
    // With no overrides there is nothing to remove, so the link is left out.
    if (own.isEmpty()) return;
    rows_.link("Back to Basic",
               QStringLiteral("Removes every setting of ") + name +
                   QStringLiteral("'s own, so its games follow Basic again."),
               "restart", [this, id, name, keys = own.keys()] {
                   // The system and its keys are noted before the signal goes out, because a
                   // listener may call backToBasic() straight away. Nothing is removed until that
                   // call.
                   confirmSystem_ = id;
                   confirmKeys_ = keys;
                   emit confirmRequested(name);
               });
}

// Builds its rows from the descriptions in the state: each has a key, a label, a help text, a
// default and a list of [value, label] pairs. They change the global settings, never a system's.
void RetroSettingsModel::advancedPage(const QString& section, const QJsonArray& rows) {
    header(
        section,
        "Fine-tuning for every game. Picture changes made from the pause menu show as you resume; "
        "the rest apply from the next game you start.",
        QString::fromLatin1(sectionIcon(section)));
    rows_.group({});
    const QJsonObject ra = settings_.ra();
    for (const QJsonValue& v : rows) {
        const QJsonObject r = v.toObject();
        const QString key = text(r.value("key"));
        const QString fallback = text(r.value("default"));
        // While the key is absent the default is shown, which matches what store() does: picking
        // the default removes the key.
        const QString current = ra.contains(key) ? ra.value(key).toString() : fallback;
        const QJsonArray choices = r.value("choices").toArray();
        // A value the same as the default is removed, so the key follows the player's default.
        auto store = [this, key, fallback](const QString& picked) {
            // Compared by value, so with a default of "1.0" picking "1" also removes the key.
            settings_.set(key, sameValue(picked, fallback) ? std::nullopt : SettingValue(picked));
        };
        // A row without choices is a switch, on for the exact text "true".
        if (choices.isEmpty()) {
            const bool on = current == QLatin1String("true");
            rows_.toggle(text(r.value("label")), text(r.value("help")), {}, on,
                         [store](bool next) { store(next ? "true" : "false"); });
            continue;
        }
        std::vector<Option> opts;
        // The stored text can differ from the option's text for the same number, and the row is
        // given an id to show. With "1.000000" stored and an option "1", the loop below finds them
        // equal and shows "1". If no option has the same value, the stored text is passed as it
        // is.
        SettingValue shown = current;
        for (const QJsonValue& c : choices) {
            // at() gives an undefined value past the end of an array, so a pair that is too short
            // yields an empty text.
            const QString value = text(c.toArray().at(0));
            QString label = text(c.toArray().at(1));
            if (sameValue(value, fallback)) label += QStringLiteral(" (default)");
            opts.push_back({value, label, {}});
        }
        for (const Option& o : opts)
            if (sameValue(*o.id, current)) {
                shown = o.id;
                break;
            }
        rows_.select(text(r.value("label")), text(r.value("help")), {}, opts, shown,
                     [store](const SettingValue& v) { store(v.value_or(QString())); });
    }
}

} // namespace vt::games
