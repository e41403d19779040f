/*
 * Backs the retro dialogs: a game's details and launch, its save slots, the ROM folders, and the
 * play statistics. The game and folder models read the shared RetroStore on each call and pass its
 * changed signal on, so their commands to the core don't edit the data shown; that follows when
 * the store changes. SlotPicker instead answers each fetch through its signals, and PlayStatsModel
 * works from the data it took when it was built. Callbacks that use a model first check that it
 * still exists.
 */
#include "features/games/retro_dialogs.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "controls/pick_folder.h"
#include "features/games/retro_store.h"

#include <QJsonArray>
#include <algorithm>

namespace vt::games {

namespace {

// An absent or unreadable number counts as 0.
qint64 numberOf(const QJsonObject& o, const char* key) {
    return json::integer(o.value(QLatin1String(key))).value_or(0);
}

} // namespace

// ---- the game dialog -------------------------------------------------------------------

GameDialogModel::GameDialogModel(QObject* parent) : GameDialogModel(programEnv(), parent) {}

GameDialogModel::GameDialogModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env), store_(RetroStore::of(env)) {
    // Everything this model shows may depend on the store's state, so one store change announces
    // all three groups.
    connect(&store_, &RetroStore::changed, this, [this] {
        emit gameChanged();
        emit playChanged();
        emit descriptionChanged();
    });
}

// Looked up afresh on each call, because a new state may hold other game objects or lack this one.
// Callers must handle null, and shouldn't keep the pointer past their own call.
const RetroGame* GameDialogModel::found() const {
    return store_.data()->find(id_);
}

// Shows the game at once and asks the core for a description only if the game is known and its
// description is null or absent. An empty string counts as an answer and isn't asked for again.
void GameDialogModel::setGameId(const QString& id) {
    if (id == id_) return;
    id_ = id;
    const RetroGame* g = found();
    const QJsonValue description = g ? g->json().value("description") : QJsonValue();
    if (g && (description.isNull() || description.isUndefined())) {
        describing_ = true;
        // The callback holds a plain this, which may be gone when the core answers. The weak
        // pointer expires along with the model's alive_, so it has to be tested before any member
        // is touched. The other callbacks here rely on the same check.
        std::weak_ptr<bool> alive = alive_;
        env_.core.call(names::cmd::retro_describe, {{"id", id_}}, [this, alive](auto) {
            if (alive.expired()) return;
            // The reply itself isn't used, whether it is a success or a failure: descriptionText()
            // reads the text from the store, and this only ends the "Looking up" line.
            describing_ = false;
            emit descriptionChanged();
        });
    }
    emit gameChanged();
    emit descriptionChanged();
}

bool GameDialogModel::known() const {
    return found() != nullptr;
}

QVariantMap GameDialogModel::game() const {
    const RetroGame* g = found();
    return g ? g->toMap() : QVariantMap();
}

// A download goes before the starting state, since a launch may be waiting while the emulator is
// fetched.
QString GameDialogModel::playTitle() const {
    const QString downloading = store_.data()->downloading();
    if (!downloading.isEmpty())
        return QStringLiteral("Downloading the ") + downloading + QStringLiteral(" emulator…");
    return starting_ ? QStringLiteral("Starting…") : QStringLiteral("Play now");
}

QString GameDialogModel::descriptionText() const {
    const RetroGame* g = found();
    if (g && !g->description().isEmpty()) return g->description();
    return describing_ ? QStringLiteral("Looking up this game…")
                       : QStringLiteral("No description found for this game.");
}

// Goes by the number of sessions, not the seconds: a game with 3900 seconds in 2 sessions reads "1
// h 5 m played  ·  2 sessions  ·  last played yesterday". The date is lower-cased because it
// stands inside the sentence.
QString GameDialogModel::playLine() const {
    const RetroGame* g = found();
    if (!g || !g->played()) return QStringLiteral("Not played yet");
    return playtime(g->seconds()) + QStringLiteral(" played  ·  ") +
           QString::number(g->sessions()) +
           (g->sessions() == 1 ? QStringLiteral(" session") : QStringLiteral(" sessions")) +
           QStringLiteral("  ·  last played ") + whenPlayed(g->lastPlayed(), env_.now()).toLower();
}

// starting_ turns away a second press until the core has answered. A slot is passed on only when
// above 0; otherwise the launch names none.
void GameDialogModel::play(int slot) {
    if (starting_) return;
    starting_ = true;
    error_.clear();
    emit playChanged();
    QJsonObject args{{"id", id_}};
    if (slot > 0) args.insert("slot", slot);
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::retro_launch, args,
                   [this, alive](tl::expected<QJsonValue, QString> r) {
                       if (alive.expired()) return;
                       // Cleared on failure too, so the player can try again. launched comes last,
                       // when the model's own state is already settled, and only on success.
                       starting_ = false;
                       if (!r) error_ = r.error();
                       emit playChanged();
                       if (r) emit launched();
                   });
}

// Sends the opposite of the stored flag without changing it here, so the switch moves only once
// the store brings the new state.
void GameDialogModel::toggleCompleted() {
    const RetroGame* g = found();
    if (!g) return;
    env_.core.send(names::cmd::retro_complete, {{"id", id_}, {"completed", !g->completed()}});
}

// ---- save slots ------------------------------------------------------------------------

SlotPicker::SlotPicker(QObject* parent) : SlotPicker(programEnv(), parent) {}

SlotPicker::SlotPicker(FeatureEnv& env, QObject* parent) : QObject(parent), env_(env) {}

// Turns the core's slot list into rows for QML, in the order received. A slot that isn't saved
// gets no picture and the text "Empty", even if the reply carries an image for it.
QVariantList SlotPicker::records(const QJsonValue& reply, const QDateTime& now) {
    QVariantList out;
    for (const QJsonValue& v : reply.toArray()) {
        const QJsonObject o = v.toObject();
        // The core names the flag "save".
        const bool saved = json::isTrue(o.value("save")) || json::isTrue(o.value("saved"));
        const qint64 slot = numberOf(o, "slot");
        const QString image = o.value("image").isString() ? o.value("image").toString() : QString();
        out.append(QVariantMap{
            {"slot", slot},
            {"saved", saved},
            {"image", saved ? image : QString()},
            {"modified", numberOf(o, "modified")},
            {"title", QStringLiteral("Slot ") + QString::number(slot)},
            {"when", saved ? savedAt(numberOf(o, "modified"), now) : QStringLiteral("Empty")}});
    }
    return out;
}

// Answers with exactly one signal, provided the picker still exists: failed, ready with all slots
// and the position of the first saved one, or empty when none is saved. That position is an index
// into the list, not a slot number.
void SlotPicker::fetch(const QString& gameId) {
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::retro_slots, {{"id", gameId}},
                   [this, alive](tl::expected<QJsonValue, QString> r) {
                       if (alive.expired()) return;
                       if (!r) return emit failed(r.error());
                       // Without this test records() would turn a malformed reply into an empty
                       // list, and it would be reported as having no saves.
                       if (!r->isArray())
                           return emit failed(QStringLiteral("Something went wrong."));
                       const QVariantList list = records(*r, env_.now());
                       for (qsizetype i = 0; i < list.size(); ++i)
                           if (list[i].toMap().value("saved").toBool())
                               return emit ready(list, int(i));
                       emit empty();
                   });
}

// ---- ROM folders -----------------------------------------------------------------------

FoldersModel::FoldersModel(QObject* parent)
    : FoldersModel(
          programEnv(),
          [this](std::function<void(std::optional<QString>)> done) {
              // this is only captured while the model is being built; it is first used when
              // addFolder() runs the picker.
              controls::pickFolder(this,
                                   {"Choose ROM folder", "Use this folder", {}, "romFolderPicker"},
                                   std::move(done));
          },
          parent) {}

// The picker is passed in, so the folder dialog can be replaced without changing the model.
FoldersModel::FoldersModel(FeatureEnv& env, Picker picker, QObject* parent)
    : QObject(parent), env_(env), store_(RetroStore::of(env)), picker_(std::move(picker)) {
    connect(&store_, &RetroStore::changed, this, &FoldersModel::changed);
}

QStringList FoldersModel::folders() const {
    return store_.data()->folders();
}
QStringList FoldersModel::missing() const {
    return store_.data()->missingFolders();
}
bool FoldersModel::scanning() const {
    return store_.data()->scanning();
}

QString FoldersModel::status() const {
    if (scanning()) return QStringLiteral("Looking for games…");
    return QString::number(store_.data()->games().size()) + QStringLiteral(" games found.");
}

// The command takes the complete list, so a removal sends what is left. The path must equal the
// stored text exactly; repeated entries of it all go.
void FoldersModel::remove(const QString& path) {
    QStringList rest = folders();
    rest.removeAll(path);
    env_.core.send(names::cmd::retro_setFolders, {{"folders", QJsonArray::fromStringList(rest)}});
}

void FoldersModel::addFolder() {
    std::weak_ptr<bool> alive = alive_;
    picker_([this, alive](std::optional<QString> folder) {
        if (alive.expired() || !folder) return;
        // The folders are read after the choice, not before the picker opens, so a change made in
        // the meantime isn't overwritten by an old list.
        QStringList next = folders();
        next << *folder;
        env_.core.call(names::cmd::retro_setFolders,
                       {{"folders", QJsonArray::fromStringList(next)}}, [](auto) {});
    });
}

void FoldersModel::scan() {
    env_.core.send(names::cmd::retro_scan, {});
}

// ---- play time and profile -------------------------------------------------------------

PlayStatsModel::PlayStatsModel(QObject* parent) : PlayStatsModel(programEnv(), parent) {}

// stats_ is initialised from data_, so data_ has to be declared before it in the class. No store
// signal is connected here, so these figures don't follow later changes.
PlayStatsModel::PlayStatsModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env), data_(RetroStore::of(env).data()), stats_(data_->stats()) {}

// Total times under a minute show as "0 m" through duration(), where playtime() would give a
// phrase that doesn't suit a figure.
QVariantList PlayStatsModel::figures() const {
    const qint64 played = numberOf(stats_, "played");
    const qint64 completed = numberOf(stats_, "completed");
    return {
        QVariantMap{{"value", duration(numberOf(stats_, "seconds"))}, {"label", "Total"}},
        QVariantMap{{"value", duration(numberOf(stats_, "weekSeconds"))}, {"label", "Last 7 days"}},
        QVariantMap{{"value", QString::number(numberOf(stats_, "sessions"))},
                    {"label", "Sessions"}},
        QVariantMap{
            {"value", completedShare(completed, played)},
            {"label", QStringLiteral("Completed (%1 of %2 played)").arg(completed).arg(played)}}};
}

// Takes the eight games with the most seconds among those with at least one session. Bars are
// relative to the first: 7200 and 1800 seconds give 1 and 0.25. The scale is at least 1, so
// sessions that add up to 0 seconds don't divide by zero.
QVariantList PlayStatsModel::mostPlayed() const {
    QList<RetroGame> games;
    for (const RetroGame& g : data_->games())
        if (g.sessions() >= 1) games.append(g);
    std::stable_sort(games.begin(), games.end(), [](const RetroGame& a, const RetroGame& b) {
        return a.seconds() > b.seconds();
    });
    games = games.mid(0, 8);
    const double scale = games.isEmpty() ? 1 : std::max<double>(1, double(games[0].seconds()));
    QVariantList out;
    for (const RetroGame& g : games)
        out.append(QVariantMap{{"name", g.title()},
                               {"value", playtime(g.seconds())},
                               {"fraction", double(g.seconds()) / scale},
                               {"completed", g.completed()}});
    return out;
}

// Shows at most the first nine sessions in the order received. Start and end are in milliseconds,
// so the difference is divided by 1000 for playtime(): 2,700,000 gives "45 m". A session whose
// game has left the library keeps its row under a general name.
QVariantList PlayStatsModel::recentSessions() const {
    QVariantList out;
    const QJsonArray sessions = stats_.value("recentSessions").toArray();
    for (qsizetype i = 0; i < sessions.size() && i < 9; ++i) {
        const QJsonObject s = sessions[i].toObject();
        const RetroGame* g = data_->find(s.value("game").toString());
        const qint64 start = numberOf(s, "start");
        out.append(QVariantMap{{"name", g ? g->title() : QStringLiteral("A removed game")},
                               {"when", whenPlayed(start, env_.now()) + QStringLiteral("  ·  ") +
                                            playtime((numberOf(s, "end") - start) / 1000)}});
    }
    return out;
}

// Bars are measured against the first genre, so fractions stay within 1 only if the list arrives
// with the longest first. completed is a fixed false that gives these rows the same shape as
// mostPlayed()'s.
QVariantList PlayStatsModel::genres() const {
    const QJsonArray genres = stats_.value("genres").toArray();
    const double scale =
        genres.isEmpty() ? 1
                         : std::max<double>(1, double(numberOf(genres[0].toObject(), "seconds")));
    QVariantList out;
    for (const QJsonValue& v : genres) {
        const QJsonObject o = v.toObject();
        out.append(QVariantMap{{"name", o.value("genre").toString()},
                               {"value", playtime(numberOf(o, "seconds"))},
                               {"fraction", double(numberOf(o, "seconds")) / scale},
                               {"completed", false}});
    }
    return out;
}

// Needs exactly seven rows, one for each weekday label in heatmap().
bool PlayStatsModel::heatmapShown() const {
    return stats_.value("heatmap").toArray().size() == 7;
}

QVariantList PlayStatsModel::heatmap() const {
    static const std::array<const char*, 7> days{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const QJsonArray rows = stats_.value("heatmap").toArray();
    // The largest cell of the whole week sets the scale, so it must be found before any colour is
    // made and days can be compared with each other. Starting at 1 covers a week without play.
    double scale = 1;
    for (const QJsonValue& row : rows)
        for (const QJsonValue& c : row.toArray())
            scale = std::max(scale, double(json::integer(c).value_or(0)));
    QVariantList out;
    for (qsizetype r = 0; r < rows.size() && r < 7; ++r) {
        const QJsonArray cells = rows[r].toArray();
        QVariantList colours;
        // QJsonArray::at() returns an undefined value past the end, so a short row is still filled
        // up to 24 colours.
        for (int h = 0; h < 24; ++h)
            colours.append(
                heatColor(double(json::integer(cells.at(h)).value_or(0)), scale, accent_));
        out.append(
            QVariantMap{{"label", QString::fromLatin1(days[std::size_t(r)])}, {"cells", colours}});
    }
    return out;
}

// Four labels six hours apart, for the 24 columns of the heatmap: "12 AM", "6 AM", "12 PM" and "6
// PM".
QStringList PlayStatsModel::hourLabels() {
    return {hourText(0), hourText(6), hourText(12), hourText(18)};
}

// heatmap() mixes the accent into its colours when it is called, so a list fetched earlier keeps
// the old accent and has to be read again.
void PlayStatsModel::setAccent(const QColor& c) {
    if (c == accent_) return;
    accent_ = c;
    emit accentChanged();
}

} // namespace vt::games
