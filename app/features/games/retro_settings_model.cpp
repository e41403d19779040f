#include "retro_settings_model.h"
#include "vantrel_names.h"

#include "json_read.h"
#include "retro_data.h"
#include "texts.h"

#include <QFile>
#include <QJsonArray>
#include <cmath>

namespace vt::games {

namespace {

using Opts = std::vector<std::pair<const char*, const char*>>; // id, name

QString textOf(const QJsonObject& map, const QString& key, const char* absent) {
    const QJsonValue v = map.value(key);
    return v.isString() ? v.toString() : QString::fromLatin1(absent);
}

bool isTrue(const QJsonObject& map, const char* key, const char* absent) {
    return textOf(map, QLatin1String(key), absent) == QLatin1String("true");
}

const char* sectionIcon(const QString& section) {
    if (section == QLatin1String("Picture")) return "tv";
    if (section == QLatin1String("Sound")) return "volume";
    if (section == QLatin1String("Rewind and fast-forward")) return "rewind";
    return "sliders";
}

QString text(const QJsonValue& v) {
    return v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble()) : QString();
}

// A shader's picture in the module's resources, or none while the tree has no picture for it
// (they are rendered from presets the tree doesn't hold), so the card shows its empty frame
// instead of an image that fails to load.
QString shaderPicture(const QString& id) {
    const QString path = QStringLiteral(":/qt/qml/Vantrel/assets/retro_shaders/") + id + ".png";
    return QFile::exists(path) ? QStringLiteral("qrc") + path : QString();
}

} // namespace

RetroSettingsModel::RetroSettingsModel(QObject* parent)
    : RetroSettingsModel(programEnv(), parent) {}

RetroSettingsModel::RetroSettingsModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env), settings_(RetroSettings::of(env)) {
    connect(&settings_, &RetroSettings::changed, this, &RetroSettingsModel::rebuild);
    connect(&settings_, &RetroSettings::updated, this, [this](const QJsonObject& outcome) {
        message_ =
            json::isTrue(outcome.value("ok"))
                ? QStringLiteral("Everything is up to date.")
                : QStringLiteral("The update stopped: ") +
                      (outcome.value("error").isString() ? outcome.value("error").toString()
                                                         : QStringLiteral("unknown problem"));
        rebuild();
    });
    settings_.load();
    rebuild();
}

RetroSettingsModel::~RetroSettingsModel() {
    *alive_ = false;
}

void RetroSettingsModel::setPageIndex(int index) {
    if (index == pageIndex_) return;
    pageIndex_ = index;
    rebuild();
}

void RetroSettingsModel::setSystemId(const QString& id) {
    if (id == system_) return;
    system_ = id;
    rebuild();
}

QList<std::pair<QString, QJsonArray>> RetroSettingsModel::sections(const QJsonArray& advanced) {
    QList<std::pair<QString, QJsonArray>> out;
    for (const QJsonValue& v : advanced) {
        const QString section = v.toObject().value("section").toString();
        auto it = std::find_if(out.begin(), out.end(), [&](auto& s) { return s.first == section; });
        if (it == out.end()) {
            out.append({section, {}});
            it = out.end() - 1;
        }
        it->second.append(v);
    }
    return out;
}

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
        item(QStringLiteral("sys:") + id, text(s.toObject().value("name")), {},
             id.isEmpty() ? " " : id);
    }
    const auto secs = sections(settings_.state().value("advanced").toArray());
    if (!secs.isEmpty()) out.append(QVariantMap{{"kind", "label"}, {"label", "Advanced"}});
    for (const auto& s : secs)
        item(QStringLiteral("adv:") + s.first, s.first, QString::fromLatin1(sectionIcon(s.first)));
    return out;
}

void RetroSettingsModel::open(const QString& key) {
    chosen_ = true;
    key_ = key;
    rebuild();
}

void RetroSettingsModel::activate(int id) {
    if (id < 0 || id >= int(actions_.size())) return;
    // A copy: the action may rebuild the rows (and the actions) under it.
    const auto run = actions_[std::size_t(id)].activate;
    if (run) run();
}

void RetroSettingsModel::pick(int id, int option) {
    if (id < 0 || id >= int(actions_.size())) return;
    const Action a = actions_[std::size_t(id)];
    if (option < 0 || option >= int(a.options.size()) || !a.change) return;
    const SettingValue picked = a.options[std::size_t(option)].id;
    if (picked == a.current) return; // the current choice again changes nothing
    a.change(picked);
}

void RetroSettingsModel::backToBasic() {
    const QStringList keys = confirmKeys_;
    for (const QString& key : keys)
        settings_.set(key, std::nullopt, confirmSystem_);
}

// ---- the rows ---------------------------------------------------------------------------

void RetroSettingsModel::row(const QString& type, QVariantMap fields,
                             std::function<void()> activate) {
    fields.insert("type", type);
    if (activate) {
        fields.insert("id", int(actions_.size()));
        actions_.push_back({std::move(activate), {}, std::nullopt, {}});
    }
    rows_.append(fields);
}

void RetroSettingsModel::header(const QString& title, const QString& subtitle, const QString& icon,
                                const QString& system) {
    QVariantMap m{{"title", title}, {"subtitle", subtitle}, {"icon", icon}};
    const auto [a, b] =
        system.isEmpty() ? std::pair(QColor("#107C10"), QColor("#0B5A0B")) : systemColors(system);
    m.insert("colorA", a);
    m.insert("colorB", b);
    row("header", m);
}

void RetroSettingsModel::group(const QString& title, const QString& footnote) {
    row("group", {{"title", title}, {"footnote", footnote}});
}

void RetroSettingsModel::toggle(const QString& label, const QString& help, const QString& icon,
                                bool on, std::function<void(bool)> change) {
    row("toggle", {{"label", label}, {"help", help}, {"icon", icon}, {"on", on}},
        [change = std::move(change), on] { change(!on); });
}

void RetroSettingsModel::select(const QString& label, const QString& help, const QString& icon,
                                std::vector<Option> options, const SettingValue& current,
                                std::function<void(const SettingValue&)> change) {
    QString shown = current.value_or(QString());
    QVariantList opts;
    int selected = -1;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const Option& o = options[i];
        if (selected < 0 && o.id == current) {
            selected = int(i);
            shown = o.name;
        }
        opts.append(QVariantMap{{"name", o.name}, {"about", o.about}});
    }
    QVariantMap m{{"label", label},
                  {"help", help},
                  {"icon", icon},
                  {"options", opts},
                  {"value", shown},
                  {"selected", selected},
                  {"id", int(actions_.size())}};
    m.insert("type", "select");
    actions_.push_back({{}, std::move(options), current, std::move(change)});
    rows_.append(m);
}

void RetroSettingsModel::info(const QString& label, const QString& value, const QString& icon) {
    row("info", {{"label", label}, {"value", value}, {"icon", icon}});
}

void RetroSettingsModel::rebuild() {
    rows_.clear();
    actions_.clear();
    const QString key = page();
    const auto secs = sections(settings_.state().value("advanced").toArray());
    if (key == QLatin1String("picture")) {
        picturePage();
    } else if (key == QLatin1String("response")) {
        responsePage();
    } else if (key == QLatin1String("rewind")) {
        rewindPage();
    } else if (key == QLatin1String("cheats")) {
        cheatsPage();
    } else if (key == QLatin1String("updates")) {
        updatesPage();
    } else if (key.startsWith(QLatin1String("sys:"))) {
        const QString id = key.mid(4);
        bool found = false;
        for (const QJsonValue& s : settings_.state().value("librarySystems").toArray())
            if (!found && text(s.toObject().value("id")) == id) {
                systemPage(id, text(s.toObject().value("name")));
                found = true;
            }
        if (!found) controlsPage();
    } else if (key.startsWith(QLatin1String("adv:"))) {
        const QString name = key.mid(4);
        auto it = std::find_if(secs.begin(), secs.end(), [&](auto& s) { return s.first == name; });
        if (it != secs.end())
            advancedPage(it->first, it->second);
        else
            controlsPage();
    } else {
        controlsPage();
    }
    emit changed();
}

// ---- Basic pages --------------------------------------------------------------------------

void RetroSettingsModel::controlsPage() {
    const QJsonObject ra = settings_.ra();
    const qint64 pads = json::integer(settings_.state().value("pads")).value_or(0);
    header("Controls",
           pads == 0 ? QStringLiteral("No Xbox-style controller is connected right now.")
                     : QString::number(pads) +
                           (pads == 1 ? QStringLiteral(" controller is")
                                      : QStringLiteral(" controllers are")) +
                           QStringLiteral(" connected."),
           "remote");
    const bool manual = textOf(ra, "vt_controller", "") == QLatin1String("manual");
    group("Controller set-up");
    std::weak_ptr<bool> alive = alive_;
    row("choice",
        {{"title", "Automatic"},
         {"icon", "star"},
         {"about",
          "Recognised from RetroArch's controller profiles, with every button set up for you."},
         {"selected", !manual}},
        [this, alive] {
            env_.core.call(names::cmd::retro_setControls, {},
                           [this, alive](tl::expected<QJsonValue, QString> r) {
                               if (!alive.expired() && r) settings_.load();
                           });
        });
    row("choice",
        {{"title", manual ? "Set up by hand · Redo" : "Set up by hand"},
         {"icon", "touch"},
         {"about", "Press each button when asked, as a game front-end's own set-up has you do. "
                   "Player 1, Xbox-style controllers."},
         {"selected", manual}},
        [this] { emit setupRequested(); });
    group("Layout");
    const QString layout = layoutOf(ra);
    std::vector<Option> layouts{
        {"snes", "SNES",
         "RetroArch's own: the buttons where a SNES pad has them. The bottom button is B, the "
         "right "
         "one A, the left one Y and the top one X."},
        {"letters", "Nintendo letters", "The Xbox A button is A, B is B, X is X and Y is Y."},
        {"nes", "NES side by side",
         "B on X and A on A, side by side like a NES pad: run with X and roll your thumb onto A to "
         "jump."}};
    if (layout == QLatin1String("custom")) layouts.push_back({"custom", "Your own remap", {}});
    select("Button layout", "Which button is which in the game.", "remote", layouts, layout,
           [this](const SettingValue& id) {
               if (id != QStringLiteral("custom")) settings_.setLayout(id.value_or(QString()));
           });
    select("Left stick as D-pad", "RetroArch's Analog to Digital Type.", "sliders",
           {{"0", "None", "The stick works as a stick; only the D-pad moves."},
            {"1", "Left Analog",
             "The left stick works as the D-pad, except in games that use the stick themselves "
             "(N64, PSP, some PlayStation games)."},
            {"3", "Left Analog (Forced)",
             "The left stick is always the D-pad, even in games that use the stick."}},
           textOf(ra, stickKey(1), "0"), [this](const SettingValue& id) {
               settings_.forPlayers(stickKey, id == QStringLiteral("0") ? std::nullopt : id);
           });
    if (manual)
        row("notice",
            {{"text", "Your controller is set up by hand, so the layout swaps the buttons "
                      "as you set them up. Choose Automatic for the layouts as described."}});
    group("While playing");
    info("Pause menu", "Xbox button, or View + Menu · Esc", "pause");
    info("Fast-forward", "Hold View + right trigger · L, or Space to switch", "forward");
    info("Rewind", "Hold View + left trigger · R", "rewind");
    info("Quit the game", "Hold View for 3 seconds", "power");
}

void RetroSettingsModel::picturePage() {
    const QJsonObject ra = settings_.ra();
    header("Picture", "How the games look on your screen.", "tv");
    group("Screen");
    toggle("Fill the screen",
           "Stretches the picture to the whole screen, with no black borders (RetroArch's Aspect "
           "Ratio › Full). Games look wider than on the console.",
           "fullscreen", textOf(ra, "aspect_ratio_index", "22") == QLatin1String("24"),
           [this](bool on) {
               if (on) {
                   settings_.set("aspect_ratio_index", QStringLiteral("24"));
                   settings_.set("video_scale_integer", QStringLiteral("false"));
               } else {
                   settings_.set("aspect_ratio_index", std::nullopt);
                   settings_.set("video_scale_integer", std::nullopt);
               }
           });
    group("Shader", "Each picture shows the same test scene with that shader on.");
    const QString shader = textOf(ra, "vt_shader", "off");
    for (const QJsonValue& v : settings_.state().value("shaders").toArray()) {
        const QJsonObject s = v.toObject();
        const QString id = text(s.value("id"));
        row("shader",
            {{"title", text(s.value("name"))},
             {"about", text(s.value("about"))},
             {"picture", shaderPicture(id)},
             {"selected", id == shader}},
            [this, id] { settings_.set("vt_shader", id); });
    }
}

void RetroSettingsModel::responsePage() {
    const QJsonObject ra = settings_.ra();
    header("Response",
           "How quickly a press shows up on screen. Less lag makes games feel like they did on the "
           "console.",
           "speed");
    const bool unset =
        !ra.contains("run_ahead_enabled") && !ra.contains("preemptive_frames_enable");
    group("Run-ahead", unset
                           ? QStringLiteral("Not set yet: Vantrel's player turns 1 frame of "
                                            "run-ahead on by itself when its speed test says this "
                                            "PC can easily afford it.")
                           : QString());
    auto flag = [this](const char* key) {
        return [this, key](bool on) {
            settings_.set(QLatin1String(key),
                          on ? QStringLiteral("true") : QStringLiteral("false"));
        };
    };
    const bool ahead = isTrue(ra, "run_ahead_enabled", "false");
    toggle("Run-ahead",
           "The emulator runs a few frames ahead and shows the result, so a press shows up sooner. "
           "Needs a faster PC.",
           "forward", ahead, flag("run_ahead_enabled"));
    if (ahead) {
        select("Frames ahead", "Most games feel right with 1; some fighting games like 2.",
               "timing",
               {{"1", "1 frame", {}},
                {"2", "2 frames", {}},
                {"3", "3 frames", {}},
                {"4", "4 frames", {}}},
               textOf(ra, "run_ahead_frames", "1"),
               [this](const SettingValue& id) { settings_.set("run_ahead_frames", id); });
        toggle("Use a second instance",
               "Smoother sound with run-ahead, at the cost of more memory.", "grid",
               isTrue(ra, "run_ahead_secondary_instance", "true"),
               flag("run_ahead_secondary_instance"));
    } else {
        toggle("Preemptive frames",
               "Like run-ahead, but it only does the extra work when you press something. Lighter "
               "on a slow PC.",
               "speed", isTrue(ra, "preemptive_frames_enable", "false"),
               flag("preemptive_frames_enable"));
    }
    group("Timing");
    const QString delay = isTrue(ra, "video_frame_delay_auto", "false")
                              ? QStringLiteral("auto")
                              : textOf(ra, "video_frame_delay", "0");
    select("Frame delay", "Reads the controller later in each frame, so presses show sooner.",
           "timing",
           {{"0", "Off", "The controller is read at the start of each frame."},
            {"auto", "Automatic",
             "As late as this PC can manage, backing off when it can't keep up. Recommended."},
            {"4", "4 ms", "A little later: fine on almost any PC."},
            {"8", "8 ms", "Later still: needs a fast PC."},
            {"12", "12 ms",
             "The latest: only for a 60 Hz screen and a fast PC, else the game slows down."}},
           delay, [this](const SettingValue& id) {
               const bool automatic = id == QStringLiteral("auto");
               settings_.set("video_frame_delay_auto", automatic ? "true" : "false");
               settings_.set("video_frame_delay", automatic ? QStringLiteral("0") : id);
           });
    toggle("Hard GPU sync",
           "The graphics card holds no frames in waiting: less lag, a little more work.", "sliders",
           isTrue(ra, "video_hard_sync", "false"), flag("video_hard_sync"));
    toggle("Variable refresh (G-Sync / FreeSync)",
           "For screens that have it: each frame shows the moment it's ready, at the game's own "
           "speed.",
           "tv", isTrue(ra, "vrr_runloop_enable", "false"), flag("vrr_runloop_enable"));
    const QJsonArray tests = settings_.state().value("speedTests").toArray();
    if (!tests.isEmpty()) {
        group("Chosen for this PC",
              "Each emulator gets a short speed test the first time you play with it. Settings "
              "you choose yourself always win.");
        for (const QJsonValue& v : tests) {
            const QJsonObject t = v.toObject();
            info(text(t.value("emulator")),
                 QStringLiteral("Needs %1% of each frame · ")
                         .arg(std::llround(t.value("budget").toDouble(0) * 100)) +
                     text(t.value("chose")),
                 "puzzle");
        }
    }
}

void RetroSettingsModel::rewindPage() {
    const QJsonObject ra = settings_.ra();
    header("Rewind & fast-forward", "Go back a few seconds, or speed through the slow parts.",
           "rewind");
    group({}, "While playing: hold View and the right trigger to fast-forward, View and the left "
              "trigger to rewind. On a keyboard: Space, L and R.");
    toggle("Rewind",
           "Keeps the last few seconds so you can go back. Uses memory, and a lot of speed for big "
           "games like PSP ones.",
           "rewind", isTrue(ra, "rewind_enable", "false"),
           [this](bool on) { settings_.set("rewind_enable", on ? "true" : "false"); });
    QString ratio = QStringLiteral("0");
    if (ra.contains("fastforward_ratio"))
        ratio = QString::number(std::llround(ra.value("fastforward_ratio").toString().toDouble()));
    select("Fast-forward speed", {}, "forward",
           {{"0", "As fast as it goes", {}}, {"2", "2×", {}}, {"3", "3×", {}}, {"4", "4×", {}}},
           ratio, [this](const SettingValue& id) { settings_.set("fastforward_ratio", id); });
    toggle("Frame stats",
           "Frame timing, the emulator's speed and the sound buffer over the game. F3 or the pause "
           "menu switches them while playing.",
           "info", isTrue(ra, "vt_frame_stats", "false"),
           [this](bool on) { settings_.set("vt_frame_stats", on ? "true" : "false"); });
}

void RetroSettingsModel::cheatsPage() {
    header("Cheats", "Infinite lives, every item, and the rest of RetroArch's cheat lists.",
           "star");
    group({}, "Choose a game's cheats from its pause menu › Cheats. Cheat lists come with the "
              "Online Updater.");
    toggle("Cheats",
           "The cheats you've switched on for a game apply as it starts (RetroArch's Apply Cheats "
           "After Load).",
           "star", isTrue(settings_.ra(), "vt_cheats", "false"),
           [this](bool on) { settings_.set("vt_cheats", on ? "true" : "false"); });
}

void RetroSettingsModel::updatesPage() {
    const QJsonObject state = settings_.state();
    header("Online Updater",
           "The latest controller profiles, game databases, cheats, shaders and core info from "
           "libretro, and the newest build of each emulator you use.",
           "download");
    group({}, "About 150 MB.");
    const QJsonValue updating = state.value("updating");
    QString status;
    double progress = 0;
    if (updating.isObject()) {
        const QJsonObject u = updating.toObject();
        const auto done = json::integer(u.value("done"));
        const auto total = json::integer(u.value("total"));
        status = text(u.value("step")) + QStringLiteral("  ·  ") +
                 QString::number(done.value_or(0)) + QStringLiteral(" of ") +
                 (total ? QString::number(*total) : QStringLiteral("?")) + QStringLiteral(" done");
        progress = std::clamp(
            double(done.value_or(0)) / double(total.value_or(1) ? total.value_or(1) : 1), 0.0, 1.0);
    } else if (!message_.isEmpty()) {
        status = message_;
    } else if (auto at = json::integer(state.value("updatedAt"))) {
        status = QStringLiteral("Last updated ") +
                 texts::shortDate(QDateTime::fromMSecsSinceEpoch(*at).date()) + QLatin1Char('.');
    } else {
        status = QStringLiteral("Never updated: using what came with Vantrel.");
    }
    row("update",
        {{"title", updating.isObject() ? "Updating…" : "Update now"},
         {"enabled", !updating.isObject()},
         {"status", status},
         {"updating", updating.isObject()},
         {"progress", progress}},
        [this, on = updating.isObject()] {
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
    const Option same{std::nullopt, QStringLiteral("Same as Basic"), {}};
    auto value = [&](const QString& key) -> SettingValue {
        return own.contains(key) ? SettingValue(own.value(key).toString()) : std::nullopt;
    };
    auto override = [this, id](const char* key) {
        return [this, id, key](const SettingValue& v) { settings_.set(QLatin1String(key), v, id); };
    };
    const std::vector<Option> onOff{same, {"true", "On", {}}, {"false", "Off", {}}};
    group("Picture");
    std::vector<Option> shaders{same};
    for (const QJsonValue& v : settings_.state().value("shaders").toArray())
        shaders.push_back({text(v.toObject().value("id")), text(v.toObject().value("name")),
                           text(v.toObject().value("about"))});
    select("Shader", {}, "tv", shaders, value("vt_shader"), override("vt_shader"));
    select("Shape", {}, "fullscreen",
           {same,
            {"22", "From the game", "The shape the game had on a TV."},
            {"0", "4:3", "An old TV's shape."},
            {"15", "8:7", "The SNES's own picture, a little narrower."},
            {"21", "Square pixels", "The console's raw picture, every pixel square."},
            {"24", "Fill the screen", "Stretched to the whole screen, with no black borders."}},
           value("aspect_ratio_index"), override("aspect_ratio_index"));
    select("Whole-number scaling", "Every pixel the same size; leaves a border.", "grid", onOff,
           value("video_scale_integer"), override("video_scale_integer"));
    select("Smooth pixels", {}, "tv", onOff, value("video_smooth"), override("video_smooth"));
    select("Upright arcade games", {}, "restart", onOff, value("video_allow_rotate"),
           override("video_allow_rotate"));
    group("Response");
    select("Run-ahead", {}, "forward", onOff, value("run_ahead_enabled"),
           override("run_ahead_enabled"));
    select("Frames ahead", {}, "timing",
           {same,
            {"1", "1 frame", {}},
            {"2", "2 frames", {}},
            {"3", "3 frames", {}},
            {"4", "4 frames", {}}},
           value("run_ahead_frames"), override("run_ahead_frames"));
    select("Frame delay", {}, "timing",
           {same,
            {"0", "Off", "The controller is read at the start of each frame."},
            {"4", "4 ms", "A little later: fine on almost any PC."},
            {"8", "8 ms", "Later still: needs a fast PC."},
            {"12", "12 ms",
             "The latest: only for a 60 Hz screen and a fast PC, else the game slows down."}},
           value("video_frame_delay"), override("video_frame_delay"));
    select("Rewind", "Big games (PSP, N64) can stutter with it on.", "rewind", onOff,
           value("rewind_enable"), override("rewind_enable"));
    group("Controls");
    bool ownLayout = false;
    for (const char* b : {"b", "a", "y", "x"})
        ownLayout = ownLayout || own.contains(buttonKey(1, b));
    std::vector<Option> layouts{
        same,
        {"snes", "SNES",
         "RetroArch's own: the buttons where a SNES pad has them. The bottom button is B, the "
         "right "
         "one A, the left one Y and the top one X."},
        {"letters", "Nintendo letters", "The Xbox A button is A, B is B, X is X and Y is Y."},
        {"nes", "NES side by side",
         "B on X and A on A, side by side like a NES pad: run with X and roll your thumb onto A to "
         "jump."}};
    const QString layout = layoutOf(own);
    if (ownLayout && layout == QLatin1String("custom"))
        layouts.push_back({"custom", "Your own remap", {}});
    select("Button layout", {}, "remote", layouts, ownLayout ? SettingValue(layout) : std::nullopt,
           [this, id](const SettingValue& v) {
               if (v != QStringLiteral("custom")) settings_.setLayout(v.value_or(QString()), id);
           });
    select("Left stick as D-pad", {}, "sliders",
           {same,
            {"0", "None", "The stick works as a stick; only the D-pad moves."},
            {"1", "Left Analog",
             "The left stick works as the D-pad, except in games that use the stick themselves "
             "(N64, PSP, some PlayStation games)."},
            {"3", "Left Analog (Forced)",
             "The left stick is always the D-pad, even in games that use the stick."}},
           value(stickKey(1)),
           [this, id](const SettingValue& v) { settings_.forPlayers(stickKey, v, id); });
    group("Emulator");
    row("row",
        {{"label", "Emulator options"},
         {"help", "The emulator's own settings (RetroArch's Core Options): region, accuracy, "
                  "graphics and more."},
         {"icon", "puzzle"}},
        [this, id, name] { emit optionsRequested(id, name); });
    if (!own.isEmpty()) {
        row("row",
            {{"label", "Back to Basic"},
             {"help", QStringLiteral("Removes every setting of ") + name +
                          QStringLiteral("'s own, so its games follow Basic again.")},
             {"icon", "restart"}},
            [this, id, name, keys = own.keys()] {
                confirmSystem_ = id;
                confirmKeys_ = keys;
                emit confirmRequested(name);
            });
    }
}

void RetroSettingsModel::advancedPage(const QString& section, const QJsonArray& rows) {
    header(
        section,
        "Fine-tuning for every game. Picture changes made from the pause menu show as you resume; "
        "the rest apply from the next game you start.",
        QString::fromLatin1(sectionIcon(section)));
    group({});
    const QJsonObject ra = settings_.ra();
    for (const QJsonValue& v : rows) {
        const QJsonObject r = v.toObject();
        const QString key = text(r.value("key"));
        const QString fallback = text(r.value("default"));
        const QString current = ra.contains(key) ? ra.value(key).toString() : fallback;
        const QJsonArray choices = r.value("choices").toArray();
        auto store = [this, key, fallback](const QString& picked) {
            settings_.set(key, sameValue(picked, fallback) ? std::nullopt : SettingValue(picked));
        };
        if (choices.isEmpty()) {
            row("toggle",
                {{"label", text(r.value("label"))},
                 {"help", text(r.value("help"))},
                 {"on", current == "true"}},
                [store, on = current == QLatin1String("true")] { store(on ? "false" : "true"); });
            continue;
        }
        std::vector<Option> options;
        SettingValue shown = current;
        for (const QJsonValue& c : choices) {
            const QString value = text(c.toArray().at(0));
            QString label = text(c.toArray().at(1));
            if (sameValue(value, fallback)) label += QStringLiteral(" (default)");
            options.push_back({value, label, {}});
        }
        for (const Option& o : options)
            if (sameValue(*o.id, current)) {
                shown = o.id;
                break;
            }
        select(text(r.value("label")), text(r.value("help")), {}, options, shown,
               [store](const SettingValue& v) { store(v.value_or(QString())); });
    }
}

} // namespace vt::games
