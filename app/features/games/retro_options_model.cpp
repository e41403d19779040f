/*
 * Keeps the last option state the core sent as JSON and derives the page, the choice dialog and
 * the reset question from it on demand. Setting a route asks for that state; choices and resets go
 * out through the same run(), whose successful reply replaces the state whole. What the user sees
 * also depends on the chosen scope, the busy flag and the error, so changes to these end in
 * tell(), which compares and notifies. The first request has a special role: its reply settles
 * which scope the page starts in.
 */
#include "features/games/retro_options_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "features/games/retro_menu_routes.h"

#include <QJsonArray>

namespace vt::games {

namespace {

// A value or label as text: strings as they are, numbers and flags printed; else none.
QString textOf(const QJsonValue& v) {
    // Anything else, a missing field included, gives a null string, and callers test isNull() to
    // tell "no value" from a value.
    if (v.isString()) return v.toString();
    if (v.isBool() || v.isDouble()) return json::text(v);
    return {};
}

// The value in force: "value", else "default"; none when neither is there.
QString currentOf(const QJsonObject& option) {
    // With {"value": "on", "default": "off"} this gives "on"; once "value" is removed it gives
    // "off". setValue() relies on that fallback.
    const QString value = textOf(option.value("value"));
    return value.isNull() ? textOf(option.value("default")) : value;
}

QList<std::pair<QString, QString>> choicesOf(const QJsonObject& option) {
    QList<std::pair<QString, QString>> out;
    // Each entry is a [value, label] pair. Reading past the end of a short array yields an
    // undefined value, hence a null text: ["fast"] becomes the value "fast" labelled "fast", and
    // an entry that is no array becomes an empty value and label.
    for (const QJsonValue& pair : option.value("values").toArray()) {
        const QJsonArray p = pair.toArray();
        QString value = textOf(p.at(0));
        QString label = textOf(p.at(1));
        if (value.isNull()) value = QStringLiteral("");
        out.append({value, label.isNull() ? value : label});
    }
    return out;
}

// Inside a category the categorised text when it is one, else the plain one.
QString pick(const QJsonObject& o, const char* categorized, const char* plain, bool inCategory) {
    // An empty or non-string categorised text counts as absent, so a row inside a category still
    // gets the plain wording.
    const QJsonValue c = o.value(QLatin1String(categorized));
    if (inCategory && c.isString() && !c.toString().isEmpty()) return c.toString();
    return o.value(QLatin1String(plain)).toString();
}

} // namespace

RetroOptionsModel::RetroOptionsModel(QObject* parent) : RetroOptionsModel(programEnv(), parent) {}

// Telling here records a baseline, so that later calls notify about real changes only.
RetroOptionsModel::RetroOptionsModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env) {
    tell(); // the starting values, told to no one yet
}

QObject* RetroOptionsModel::route() const {
    return route_;
}

// routeChanged covers what is read from the route alone; tell() then covers the rows, which also
// contain the system's name. The request goes out only for a RetroOptionsRoute.
void RetroOptionsModel::setRoute(QObject* route) {
    if (route == route_) return;
    route_ = route;
    emit routeChanged();
    tell();
    if (options()) run(names::cmd::retro_coreOptions, {});
}

const RetroOptionsRoute* RetroOptionsModel::options() const {
    // Null when no route is set, when it was destroyed (the QPointer clears itself) or when it is
    // of another type, so callers check before use.
    return qobject_cast<const RetroOptionsRoute*>(route_.data());
}

bool RetroOptionsModel::forGame() const {
    return options() && !options()->gameId().isEmpty();
}

QString RetroOptionsModel::systemName() const {
    return options() ? options()->name() : QString();
}

QString RetroOptionsModel::title() const {
    // The name comes from the core's reply, not the route, which is why the title belongs to
    // pageChanged. Until a reply names the emulator it reads "Emulator options".
    const QString emulator = data_ ? data_->value("emulator").toString() : QString();
    return (emulator.isEmpty() ? QStringLiteral("Emulator") : emulator) +
           QStringLiteral(" options");
}

QString RetroOptionsModel::subtitle() const {
    if (!options()) return {};
    if (!options()->title().isEmpty())
        return options()->title() + QStringLiteral(" · ") + options()->name();
    return options()->name();
}

void RetroOptionsModel::setScope(const QString& scope) {
    // Values other than "core" and "game" are ignored. Switching sends nothing: the scope travels
    // with the next choice or reset.
    if (scope == scope_ || (scope != QLatin1String("core") && scope != QLatin1String("game")))
        return;
    scope_ = scope;
    tell();
}

// Sends a command for the route's system, and game if it has one, then takes the reply as the new
// state. Without an options route nothing is sent and the callback never runs.
void RetroOptionsModel::run(const QString& command, const QJsonObject& extra,
                            std::function<void(bool ok)> after) {
    const RetroOptionsRoute* r = options();
    if (!r) return;
    QJsonObject args{{"system", r->system()}};
    if (!r->gameId().isEmpty()) args.insert("gameId", r->gameId());
    for (auto it = extra.begin(); it != extra.end(); ++it)
        args.insert(it.key(), it.value());
    // Set and told before the call, so the page shows the command running and the reset row is
    // disabled meanwhile.
    busy_ = true;
    tell();
    // The reply may come after this model is gone. The model holds the only strong pointer, so an
    // expired one means that "this" must not be touched.
    std::weak_ptr<bool> alive = alive_;
    // Both flags are worked out now and captured by value, because the route may have changed or
    // been destroyed by the time of the reply.
    const bool first = command == QLatin1String(names::cmd::retro_coreOptions);
    const bool forGame = !r->gameId().isEmpty();
    env_.core.call(command, args,
                   [this, alive, first, forGame, after](tl::expected<QJsonValue, QString> reply) {
                       if (alive.expired()) return;
                       const bool ok = reply && reply->isObject();
                       if (ok) {
                           // This also overwrites a value that choose() had put in ahead of the
                           // reply. On failure the old state stays, and the page keeps its rows
                           // beside the error.
                           data_ = reply->toObject();
                           error_.clear();
                           // Only the opening request sets the scope; later replies leave the
                           // user's pick alone. Opened from a game, a reply with scope "game"
                           // starts in "game" and any other in "core"; opened for a system it is
                           // "core" whatever the reply says.
                           if (first)
                               scope_ = forGame && data_->value("scope").toString() ==
                                                       QLatin1String("game")
                                            ? QStringLiteral("game")
                                            : QStringLiteral("core");
                       } else {
                           error_ = !reply ? reply.error()
                                           : QStringLiteral("The emulator's options couldn't "
                                                            "be read.");
                       }
                       // The callback runs before tell(), so a value it puts back is part of the
                       // same notification as the error and the cleared busy flag.
                       busy_ = false;
                       if (after) after(ok);
                       tell();
                   });
}

void RetroOptionsModel::tell() {
    if (changedSince(statusTold_, QVariantList{error_, busy_})) emit statusChanged();
    if (changedSince(scopeTold_, scope_)) emit scopeChanged();
    // The rows are rebuilt and compared by content. They include the reset row's enabled flag, so
    // a change of busy_ alone can change the page.
    if (changedSince(pageTold_, QVariantList{title(), rows()})) emit pageChanged();
}

QJsonObject RetroOptionsModel::optionOf(const QString& key) const {
    // Returns a copy, and an empty object for an unknown key. Editing the copy leaves the state as
    // it was; setValue() does the writing.
    if (!data_) return {};
    for (const QJsonValue& o : data_->value("options").toArray())
        if (o.toObject().value("key").toString() == key) return o.toObject();
    return {};
}

void RetroOptionsModel::setValue(const QString& key, const QJsonValue& value) {
    if (!data_) return;
    // Qt's JSON containers are values, so the changed option has to be written back into the list,
    // and the list into the state. Nothing is notified here; the caller does that.
    QJsonArray list = data_->value("options").toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject o = list[i].toObject();
        if (o.value("key").toString() != key) continue;
        if (value.isUndefined())
            o.remove("value");
        else
            o.insert("value", value);
        list[i] = o;
    }
    data_->insert("options", list);
}

QVariantMap RetroOptionsModel::optionRow(const QJsonObject& option, bool inCategory) const {
    // A choice's label replaces the raw value: with the pair ["1", "One"], the value "1" shows as
    // "One", while "3", not among the choices, shows as "3". An option with neither value nor
    // default counts as at its default, since QString compares null and empty as equal.
    const QString current = currentOf(option).isNull() ? QString("") : currentOf(option);
    QString label = current;
    for (const auto& [value, text] : choicesOf(option))
        if (value == current) {
            label = text;
            break;
        }
    return {{"key", option.value("key").toString()},
            {"title", pick(option, "descCategorized", "desc", inCategory)},
            {"subtitle", pick(option, "infoCategorized", "info", inCategory)},
            {"value", label},
            {"atDefault", current == textOf(option.value("default"))}};
}

QVariantList RetroOptionsModel::rows() const {
    QVariantList out;
    const auto note = [&out](const QString& text) {
        out.append(QVariantMap{{"type", "note"}, {"text", text}});
    };
    // Before the first good reply the page is a single waiting note, or nothing once an error is
    // there to be shown instead.
    if (!data_) {
        if (error_.isEmpty()) note(QStringLiteral("Asking the emulator for its options…"));
        return out;
    }
    const QString name = systemName();
    if (!forGame()) {
        note(QStringLiteral("For every ") + name +
             QStringLiteral(" game. A game can have its own from the pause menu."));
    } else {
        // Two scopes meet here: the one in the state tells whether the core holds options for this
        // game, and scope_ is where the next change will go. The first decides the sentence when
        // it is "game"; otherwise the user's pick does.
        QString line;
        if (data_->value("scope").toString() == QLatin1String("game"))
            line = QStringLiteral(
                "This game has options of its own, so it doesn't follow the changes made for "
                "every game.");
        else if (scope_ == QLatin1String("game"))
            line = QStringLiteral(
                "Your first change saves this game's own options, starting from the ones it "
                "uses now.");
        else
            line = QStringLiteral(
                "Changes here apply to every game on this emulator without options of its own.");
        out.append(QVariantMap{{"type", "chips"},
                               {"every", QStringLiteral("Every ") + name + QStringLiteral(" game")},
                               {"text", line}});
    }
    QList<QJsonObject> visible;
    // Only an explicit false hides an option; a missing or non-boolean "visible" leaves it shown.
    for (const QJsonValue& o : data_->value("options").toArray())
        if (!(o.toObject().value("visible").isBool() && !o.toObject().value("visible").toBool()))
            visible.append(o.toObject());
    if (visible.isEmpty()) note(QStringLiteral("This emulator has no options."));
    // Collects the visible options of one category and adds no section when there are none. A
    // non-empty key also switches the rows to their categorised texts.
    const auto section = [&](const QString& heading, const QString& info, const QString& key) {
        QVariantList rows;
        for (const QJsonObject& o : visible)
            if (o.value("category").toString() == key) rows.append(optionRow(o, !key.isEmpty()));
        if (rows.isEmpty()) return;
        out.append(QVariantMap{{"type", "section"},
                               {"key", key},
                               {"title", heading},
                               {"info", info},
                               {"options", rows}});
    };
    // The empty key gathers the options that name no category, ahead of the named ones.
    section(QStringLiteral("General"), QString(), QString());
    for (const QJsonValue& c : data_->value("categories").toArray()) {
        const QJsonObject cat = c.toObject();
        // A category without a key would match the same options as "General" and list them twice.
        if (!cat.value("key").toString().isEmpty())
            section(cat.value("desc").toString(), cat.value("info").toString(),
                    cat.value("key").toString());
    }
    // In the game scope the reset removes the game's own options, so it is enabled only when the
    // state says there are some. In the core scope only a running command disables it.
    const bool game = scope_ == QLatin1String("game");
    out.append(QVariantMap{{"type", "reset"},
                           {"label", game ? QStringLiteral("Remove this game's options")
                                          : QStringLiteral("Reset to the emulator's defaults")},
                           {"enabled", !busy_ && (!game || data_->value("scope").toString() ==
                                                               QLatin1String("game"))}});
    return out;
}

QVariantMap RetroOptionsModel::picker(const QString& key) const {
    const QJsonObject option = optionOf(key);
    if (option.isEmpty()) return {};
    // The null checks below matter because a null QString equals an empty one: without them a
    // choice with an empty value would be marked as default or selected when the option has none.
    const QString current = currentOf(option);
    const QString fallback = textOf(option.value("default"));
    QVariantList choices;
    for (const auto& [value, label] : choicesOf(option))
        choices.append(QVariantMap{{"value", value},
                                   {"label", label},
                                   {"isDefault", !fallback.isNull() && value == fallback},
                                   {"selected", !current.isNull() && value == current}});
    return {{"title", option.value("desc").toString()},
            {"info", option.value("info").toString()},
            {"choices", choices}};
}

void RetroOptionsModel::choose(const QString& key, const QString& value) {
    const QJsonObject option = optionOf(key);
    // Refusing while busy keeps one change in flight at a time, so the value put back on failure
    // can't undo a later choice.
    if (option.isEmpty() || busy_ || value == currentOf(option)) return;
    // Read before setValue() overwrites it. It is undefined when the option had no value of its
    // own, and putting that back removes the field again.
    const QJsonValue before = option.value("value");
    setValue(key, value); // the line shows the choice before the core answers
    tell();
    std::weak_ptr<bool> alive = alive_;
    run(names::cmd::retro_setCoreOption, {{"key", key}, {"value", value}, {"scope", scope_}},
        [this, alive, key, before](bool ok) {
            // A failed run() leaves the state with the early value still in it. Going from "off"
            // to "on" and being refused, the option returns to "off" here, and run() then tells
            // the page.
            if (!ok && !alive.expired()) setValue(key, before);
        });
}

// Supplies only the wording for the current scope; reset() sends the command.
QVariantMap RetroOptionsModel::resetQuestion() const {
    if (scope_ == QLatin1String("game"))
        return {{"title", QStringLiteral("Remove this game's options?")},
                {"body", QStringLiteral("This game goes back to the options every ") +
                             systemName() + QStringLiteral(" game uses.")},
                {"action", QStringLiteral("Remove")}};
    const QString emulator = data_ ? data_->value("emulator").toString() : QString();
    return {{"title", QStringLiteral("Reset ") +
                          (emulator.isEmpty() ? QStringLiteral("the emulator") : emulator) +
                          QStringLiteral("'s options?")},
            {"body", QStringLiteral("Every option goes back to the emulator's own default, for "
                                    "all its games that don't have options of their own.")},
            {"action", QStringLiteral("Reset")}};
}

void RetroOptionsModel::reset() {
    // Unlike choose(), nothing is changed ahead of the reply: the rows show their new values when
    // the returned state arrives, and the scope stays as picked.
    if (busy_) return;
    run(names::cmd::retro_resetCoreOptions, {{"scope", scope_}});
}

} // namespace vt::games
