/*
 * Keeps the retro settings so that a change shows before the core has answered. stored_ is the
 * state last known from the core, pending_ the changes not yet answered, and state_ the first with
 * the second applied, which is what readers get. Changes go to the core one at a time: set()
 * queues, sendFirst() sends the front, and its answer sends the next. The free functions turn
 * button layouts into setting keys and values and back.
 */
#include "features/games/retro_settings.h"
#include "vantrel_names.h"

#include <QPointer>
#include <array>
#include <cmath>

namespace vt::games {

namespace {

// The order fixes which entry of Layout::values belongs to which button, so both must change
// together.
constexpr std::array<const char*, 4> kButtons{"b", "a", "y", "x"};

struct Layout {
    ButtonLayout shown;
    std::array<const char*, 4> values; // b, a, y, x
};
// The one list of the button layouts: what the pages offer and the buttons each one sets.
constexpr std::array<Layout, 3> kLayouts{{
    {{"snes", "SNES",
      "RetroArch's own: the buttons where a SNES pad has them. The bottom button is B, the right "
      "one A, the left one Y and the top one X."},
     {"0", "8", "1", "9"}},
    {{"letters", "Nintendo letters", "The Xbox A button is A, B is B, X is X and Y is Y."},
     {"8", "0", "9", "1"}},
    {{"nes", "NES side by side",
      "B on X and A on A, side by side like a NES pad: run with X and roll your thumb onto A to "
      "jump."},
     {"8", "1", "0", "9"}},
}};

// Turns each value into text so that settings compare as strings: 2 becomes "2" and true becomes
// "true". Null, arrays and objects become empty text, but their keys stay.
QJsonObject textsOf(const QJsonValue& v) {
    QJsonObject out;
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), it.value().isString()   ? it.value().toString()
                             : it.value().isDouble() ? QString::number(it.value().toDouble())
                             : it.value().isBool() ? QString(it.value().toBool() ? "true" : "false")
                                                   : QString());
    return out;
}

} // namespace

std::vector<ButtonLayout> buttonLayouts() {
    std::vector<ButtonLayout> out;
    for (const Layout& l : kLayouts)
        out.push_back(l.shown);
    return out;
}

// Player 2 and "a" give "input_player2_btn_a".
QString buttonKey(int player, const char* button) {
    return QStringLiteral("input_player%1_btn_%2").arg(player).arg(QLatin1String(button));
}

QString stickKey(int player) {
    return QStringLiteral("input_player%1_analog_dpad_mode").arg(player);
}

// Looks at player 1 only. A missing key counts as the first layout's value, so an empty map is
// "snes", while b set to "8" alone reads 8, 8, 1, 9 and is "custom". Values must be strings, as
// textsOf() makes them: a raw number reads as empty and matches no layout.
QString layoutOf(const QJsonObject& map) {
    for (const Layout& layout : kLayouts) {
        bool matches = true;
        for (std::size_t i = 0; i < kButtons.size() && matches; ++i) {
            const QJsonValue v = map.value(buttonKey(1, kButtons[i]));
            const QString value =
                v.isUndefined() ? QString::fromLatin1(kLayouts[0].values[i]) : v.toString();
            matches = value == QLatin1String(layout.values[i]);
        }
        if (matches) return QString::fromLatin1(layout.shown.id);
    }
    return QStringLiteral("custom");
}

// Gives 16 changes, four buttons for each of four players. Without a value a change removes its
// key: this is how "snes" is set outside a system, and what an unknown id leads to. For a system,
// "snes" is written out in full.
QList<SettingChange> layoutChanges(const QString& id, bool forSystem) {
    const Layout* layout = nullptr;
    for (const Layout& l : kLayouts)
        if (id == QLatin1String(l.shown.id)) layout = &l;
    if (layout && id == QLatin1String("snes") && !forSystem) layout = nullptr;
    QList<SettingChange> out;
    for (std::size_t b = 0; b < kButtons.size(); ++b)
        for (int player = 1; player <= 4; ++player)
            out.append(
                {buttonKey(player, kButtons[b]),
                 layout ? SettingValue(QString::fromLatin1(layout->values[b])) : std::nullopt});
    return out;
}

// Numbers compare by value, so "1" equals "1.000"; other texts must match exactly, case included.
// Two NaN texts count as different.
bool sameValue(const QString& a, const QString& b) {
    bool aNumber = false, bNumber = false;
    const double x = a.trimmed().toDouble(&aNumber);
    const double y = b.trimmed().toDouble(&bNumber);
    if (aNumber && bNumber) return !std::isnan(x) && !std::isnan(y) && x == y;
    return a == b;
}

RetroSettings::RetroSettings(FeatureEnv& env, QObject* parent) : QObject(parent), env_(env) {
    env_.core.on(names::event::retroSettings, [this](const QJsonValue& v) {
        if (!v.isObject()) return;
        ++events_;
        store(v.toObject());
    });
    env_.core.on(names::event::retroUpdated,
                 [this](const QJsonValue& v) { emit updated(v.toObject()); });
    env_.core.on(names::event::padRaw, [this](const QJsonValue& v) {
        const QJsonValue input = v.toObject().value("input");
        if (input.isString() && !input.toString().isEmpty()) emit padPressed(input.toString());
    });
}

RetroSettings& RetroSettings::of(FeatureEnv& env) {
    return env.shared.get<RetroSettings>([&env] { return std::make_unique<RetroSettings>(env); });
}

QJsonObject RetroSettings::ra() const {
    return textsOf(state_.value("ra"));
}

QJsonObject RetroSettings::system(const QString& id) const {
    return textsOf(state_.value("systems").toObject().value(id));
}

void RetroSettings::store(const QJsonObject& state) {
    stored_ = state;
    show();
}

// Rebuilt from stored_ each time, oldest change first, so the latest change to a key wins. With
// "1" stored and "2" then "3" pending, "3" shows; if the core takes "2" and refuses "3", "2" is
// left.
void RetroSettings::show() {
    QJsonObject next = stored_;
    for (const Pending& p : pending_)
        apply(next, p);
    state_ = next;
    emit changed();
}

// QJsonObject lookups return copies, so each changed inner map has to be inserted back into its
// parent. An empty system means the "ra" map.
void RetroSettings::apply(QJsonObject& state, const Pending& change) {
    auto put = [&](QJsonObject map) {
        if (change.value)
            map.insert(change.key, *change.value);
        else
            map.remove(change.key);
        return map;
    };
    if (change.system.isEmpty()) {
        state.insert("ra", put(state.value("ra").toObject()));
    } else {
        QJsonObject systems = state.value("systems").toObject();
        systems.insert(change.system, put(systems.value(change.system).toObject()));
        state.insert("systems", systems);
    }
}

void RetroSettings::load() {
    std::weak_ptr<bool> alive = alive_;
    // If a state event raises the count before the reply comes, the reply is dropped.
    const quint64 asked = events_;
    env_.core.call(names::cmd::retro_settings, {},
                   [this, alive, asked](tl::expected<QJsonValue, QString> r) {
                       if (alive.expired() || !r || !r->isObject()) return;
                       if (events_ != asked) return; // an event since is as new or newer
                       store(r->toObject());
                   });
}

void RetroSettings::set(const QString& key, const SettingValue& value, const QString& system) {
    pending_.append({key, value, system});
    show();
    // With more than one pending, a call is already under way and its answer sends the next.
    if (pending_.size() == 1) sendFirst();
}

void RetroSettings::sendFirst() {
    // The change stays at the front until it is answered, which keeps it on screen and keeps set()
    // from starting a second call.
    const Pending& p = pending_.front();
    QJsonObject args{{"key", p.key}, {"value", p.value ? QJsonValue(*p.value) : QJsonValue()}};
    if (!p.system.isEmpty()) args.insert("system", p.system);
    // The core posts a change's state event before its answer, so a change taken is mostly in
    // the stored copy already; it is put there too, as a change that left the state as it was
    // posts no event. A refused one leaves the screen.
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::retro_setSetting, args,
                   [this, alive](tl::expected<QJsonValue, QString> r) {
                       if (alive.expired() || pending_.isEmpty()) return;
                       // Still the change that was sent, as set() only appends and nothing else
                       // takes from the queue.
                       const Pending done = pending_.takeFirst();
                       if (r) apply(stored_, done);
                       if (!pending_.isEmpty()) sendFirst();
                       show();
                       // Asks for the core's state anew after a refusal; changes still pending are
                       // applied over the reply.
                       if (!r) load();
                   });
}

// Each change is queued and shown on its own, so one layout emits changed 16 times before any
// answer.
void RetroSettings::setLayout(const QString& id, const QString& system) {
    for (const SettingChange& c : layoutChanges(id, !system.isEmpty()))
        set(c.key, c.value, system);
}

// The key function is called with 1 to 4; stickKey, for one, gives
// "input_player3_analog_dpad_mode" for 3.
void RetroSettings::forPlayers(const std::function<QString(int)>& key, const SettingValue& value,
                               const QString& system) {
    for (int player = 1; player <= 4; ++player)
        set(key(player), value, system);
}

} // namespace vt::games
