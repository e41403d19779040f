/*
 * Shows and edits the cheats of the game named by the current route. Commands about that game go
 * through run(), which replaces data_ with the object the core answers and then signals the views.
 * Apart from the settings switch, the getters read data_ directly, so nothing has to be kept in
 * step with it. Cheats are addressed by their position in the core's "cheats" array, which differs
 * from their place in rows(). busy_ is tested by the editing methods and download(), not by run()
 * itself.
 */
#include "features/games/retro_cheats_model.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "features/games/retro_menu_routes.h"
#include "features/games/retro_settings.h"

#include <QJsonArray>
#include <QSet>

namespace vt::games {

RetroCheatsModel::RetroCheatsModel(QObject* parent) : RetroCheatsModel(programEnv(), parent) {}

RetroCheatsModel::RetroCheatsModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env), settings_(RetroSettings::of(env)) {
    // on() also reads the settings, so a change made elsewhere must refresh the switch.
    connect(&settings_, &RetroSettings::changed, this, &RetroCheatsModel::switchChanged);
}

QObject* RetroCheatsModel::route() const {
    return route_;
}

void RetroCheatsModel::setRoute(QObject* route) {
    if (route == route_) return;
    route_ = route;
    emit routeChanged();
    // Any other kind of route, or none, makes cheats() null, and nothing is requested.
    if (cheats()) run(names::cmd::retro_cheats, {});
}

const RetroCheatsRoute* RetroCheatsModel::cheats() const {
    return qobject_cast<const RetroCheatsRoute*>(route_.data());
}

QString RetroCheatsModel::subtitle() const {
    return cheats() ? cheats()->title() : QString();
}

// Sends a command for this game and takes the answer as the new state. kept is the error text to
// show after a successful answer, normally empty; download() uses it to keep its failure visible.
// follow names the row and the part of it that should get the focus once the answer is in.
void RetroCheatsModel::run(const QString& command, const QJsonObject& extra, const QString& kept,
                           CheatFollow follow) {
    if (!cheats()) return;
    const bool wasShown = followShown_;
    follow_ = std::move(follow);
    // A follow still on offer belongs to the previous command and is withdrawn before the new one
    // is sent.
    followShown_ = false;
    if (wasShown) emit followChanged();
    QJsonObject args{{"gameId", cheats()->gameId()}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        args.insert(it.key(), it.value());
    busy_ = true;
    emit progressChanged();
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(command, args, [this, alive, kept](tl::expected<QJsonValue, QString> reply) {
        if (alive.expired()) return;
        // A refusal changes only error_, so the cheats already shown stay. An answer that succeeds
        // without being an object changes neither.
        if (reply && reply->isObject()) {
            data_ = reply->toObject();
            error_ = kept;
        } else if (!reply) {
            error_ = reply.error();
        }
        busy_ = false;
        emit progressChanged();
        // The rows must be announced before followShown_ is raised, because the follow refers to a
        // row in the new list.
        stateChanged();
        // The moved cheat's row is built by now: its part takes the focus back.
        if (follow_.index >= 0) {
            followShown_ = true;
            emit followChanged();
        }
    });
}

void RetroCheatsModel::stateChanged() {
    emit listChanged();
    emit sourceChanged();
    emit linesChanged();
    emit switchChanged();
    emit rowsChanged();
}

void RetroCheatsModel::followTaken() {
    // Clearing the follow once the focus has been placed stops it from being offered again.
    if (follow_.index < 0) return;
    follow_ = {};
    followShown_ = false;
    emit followChanged();
}

bool RetroCheatsModel::on() const {
    // Either source is enough, so before data_ has arrived the setting alone decides.
    return settings_.ra().value("vt_cheats").toString() == QLatin1String("true") ||
           (data_ && json::isTrue(data_->value("on")));
}

bool RetroCheatsModel::canAdd() const {
    return data_ && data_->value("system").toString() != QLatin1String("arcade");
}

bool RetroCheatsModel::haveDatabase() const {
    return data_ && json::isTrue(data_->value("haveDatabase"));
}

bool RetroCheatsModel::ownCheats() const {
    return data_ && data_->value("source").toString() == QLatin1String("game");
}

QString RetroCheatsModel::file() const {
    // A null string means no matching file, as when "file" is JSON null or nothing is loaded.
    // status() and emptyLine() test isNull(), so the null must be kept.
    return data_ && data_->value("file").isString() ? data_->value("file").toString() : QString();
}

QString RetroCheatsModel::status() const {
    if (!data_) return {};
    if (!haveDatabase())
        return QStringLiteral(
            "RetroArch's cheat lists aren't on this PC yet (about 40 MB from libretro).");
    if (file().isNull()) return QStringLiteral("No cheat file matches this game.");
    return QStringLiteral("Cheat file: ") + file() +
           (ownCheats() ? QString() : QStringLiteral(" (none on yet)"));
}

QString RetroCheatsModel::emptyLine() const {
    // Silent while status() already reports the missing database, and when there are cheats to
    // list.
    if (!data_ || !haveDatabase() || !data_->value("cheats").toArray().isEmpty()) return {};
    if (file().isNull())
        return canAdd() ? QStringLiteral("Add your own cheats with Add cheat (Game Genie, Action "
                                         "Replay, GameShark… codes).")
                        : QString();
    return QStringLiteral("This cheat file has no cheats in it. Add your own with Add cheat.");
}

QString RetroCheatsModel::emulator() const {
    const QString core = data_ ? data_->value("core").toString() : QString();
    return core.isEmpty() ? QStringLiteral("The emulator") : core;
}

QString RetroCheatsModel::system() const {
    return data_ ? data_->value("system").toString() : QString();
}

QStringList RetroCheatsModel::choices() const {
    return data_ ? json::texts(data_->value("choices")) : QStringList();
}

QJsonObject RetroCheatsModel::cheat(int index) const {
    // QJsonArray::at() gives an undefined value for an index out of range, so callers get an empty
    // object.
    return data_ ? data_->value("cheats").toArray().at(index).toObject() : QJsonObject();
}

QString RetroCheatsModel::displayText(int index) const {
    const QJsonValue desc = cheat(index).value("desc");
    // Index 2 without a description reads "Cheat 3". This text is also what favorites are matched
    // by, so cheats with the same text share their favorite state.
    return desc.isString() ? desc.toString() : QStringLiteral("Cheat %1").arg(index + 1);
}

QVariantList RetroCheatsModel::rows() const {
    QVariantList out;
    if (!data_) return out;
    const QJsonArray list = data_->value("cheats").toArray();
    const QStringList favoriteList = json::texts(data_->value("favorites"));
    const QSet<QString> favorites(favoriteList.begin(), favoriteList.end());
    QList<int> onList, favoriteRows, rest;
    for (int i = 0; i < list.size(); ++i) {
        // Being on outranks being a favorite, so each cheat lands in exactly one group. With five
        // cheats, 1 on and 3 a favorite, the groups are On with 1, Favorites with 3, and Other
        // cheats with 0, 2 and 4.
        if (json::isTrue(list[i].toObject().value("enabled")))
            onList.append(i);
        else if (favorites.contains(displayText(i)))
            favoriteRows.append(i);
        else
            rest.append(i);
    }
    const QString third = onList.isEmpty() && favoriteRows.isEmpty()
                              ? QStringLiteral("All cheats")
                              : QStringLiteral("Other cheats");
    const auto group = [&](const QString& title, const QList<int>& members) {
        // An empty group adds no heading either.
        if (members.isEmpty()) return;
        out.append(QVariantMap{
            {"type", "head"},
            {"id", QStringLiteral("head ") + title},
            {"title", title + QStringLiteral(" · ") + QString::number(members.size())}});
        for (qsizetype n = 0; n < members.size(); ++n) {
            const int i = members[n];
            const QJsonObject c = list[i].toObject();
            // "index" is the position in the core's list, the number toggle(), edit() and remove()
            // expect. The id includes the group title, so a cheat that changes group gets a new
            // id. "first" and "last" mark the ends of its group.
            out.append(QVariantMap{{"type", "cheat"},
                                   {"id", title + QLatin1Char(' ') + QString::number(i)},
                                   {"index", i},
                                   {"text", displayText(i)},
                                   {"code", c.value("code").toString()},
                                   {"enabled", json::isTrue(c.value("enabled"))},
                                   {"favorite", favorites.contains(displayText(i))},
                                   {"first", n == 0},
                                   {"last", n == members.size() - 1}});
        }
    };
    group(QStringLiteral("On"), onList);
    group(QStringLiteral("Favorites"), favoriteRows);
    group(third, rest);
    return out;
}

void RetroCheatsModel::toggleCheats() {
    if (!data_) return;
    const bool next = !on();
    // Both sources get the new value because on() accepts either: with only the setting turned
    // off, a true "on" in data_ would keep the switch on.
    settings_.set(QStringLiteral("vt_cheats"),
                  next ? QStringLiteral("true") : QStringLiteral("false"));
    data_->insert("on", next);
    emit switchChanged();
}

void RetroCheatsModel::toggle(int index) {
    if (busy_ || !data_) return;
    run(names::cmd::retro_setCheat,
        {{"index", index}, {"on", !json::isTrue(cheat(index).value("enabled"))}}, {},
        {index, QStringLiteral("row")});
}

void RetroCheatsModel::toggleFavorite(int index) {
    if (busy_ || !data_) return;
    const QString text = displayText(index);
    run(names::cmd::retro_setCheatFavorite,
        {{"desc", text}, {"on", !json::texts(data_->value("favorites")).contains(text)}}, {},
        {index, QStringLiteral("star")});
}

QVariantMap RetroCheatsModel::editStart(int index) const {
    const QJsonObject c = cheat(index);
    // Starts from "name", while the list shows "desc"; edit() sends the changed text back as
    // "desc".
    return {{"desc", c.value("name").toString()}, {"code", c.value("code").toString()}};
}

void RetroCheatsModel::edit(int index, const QVariantMap& answer) {
    if (busy_ || !data_) return;
    run(names::cmd::retro_editCheat, {{"index", index},
                                      {"desc", answer.value("desc").toString()},
                                      {"code", answer.value("code").toString()}});
}

void RetroCheatsModel::remove(int index) {
    if (busy_ || !data_) return;
    run(names::cmd::retro_deleteCheat, {{"index", index}});
}

void RetroCheatsModel::add(const QVariantMap& answer) {
    // canAdd() is false until data_ has arrived, so it covers the check the other methods make
    // themselves.
    if (busy_ || !canAdd()) return;
    run(names::cmd::retro_addCheat, {{"desc", answer.value("desc").toString()},
                                     {"code", answer.value("code").toString()},
                                     {"enabled", answer.value("enabled").toBool()}});
}

void RetroCheatsModel::removeOwn() {
    if (busy_ || !data_) return;
    run(names::cmd::retro_removeCheats, {});
}

void RetroCheatsModel::chooseFile(const QString& name) {
    if (busy_ || !data_ || name.isEmpty()) return;
    run(names::cmd::retro_loadCheatFile, {{"name", name}});
}

void RetroCheatsModel::download() {
    if (busy_) return;
    busy_ = true;
    emit progressChanged();
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::retro_downloadCheats, {},
                   [this, alive](tl::expected<QJsonValue, QString> reply) {
                       if (alive.expired()) return;
                       // The reload that follows keeps this text even when it succeeds.
                       const QString failed =
                           reply ? QString()
                                 : QStringLiteral("The cheat lists couldn't be downloaded: ") +
                                       reply.error();
                       if (!failed.isEmpty()) error_ = failed;
                       // The list is read again whether or not the download worked. If this read
                       // fails as well, its own error replaces the download's.
                       run(names::cmd::retro_cheats, {}, failed);
                   });
}

} // namespace vt::games
