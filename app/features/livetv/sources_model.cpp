/*
 * Sends a new live TV source to the core and turns the live TV state into rows and chips for QML.
 * On the form, add() raises the busy flag, passes the boxes to the core and settles the outcome in
 * the reply callback. The dialog side keeps no copy of the state to edit: its getters read the
 * state afresh, tell() compares the results with those last told, and the actions only send
 * commands. The chips built for display also carry the country lists that pick() sends.
 */
#include "features/livetv/sources_model.h"

#include "bridge/json_read.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include <QJsonArray>

namespace vt::livetv {

AddSourceModel::AddSourceModel(QObject* parent) : AddSourceModel(programEnv(), parent) {}

// The environment is held by reference, so it must outlive the model.
AddSourceModel::AddSourceModel(FeatureEnv& env, QObject* parent) : QObject(parent), env_(env) {}

AddSourceModel::~AddSourceModel() {
    *alive_ = false;
}

void AddSourceModel::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    emit busyChanged();
}

// Text and failure flag share one signal, so both are stored before it fires. An identical result
// emits nothing; add() blanks the old one first, so the same error twice in a row is still
// announced.
void AddSourceModel::setResult(const QString& message, bool failed) {
    if (message == message_ && failed == failed_) return;
    message_ = message;
    failed_ = failed;
    emit resultChanged();
}

void AddSourceModel::clearBoxes() {
    // Each box's group notifies only when one of its boxes held something.
    const auto empty = [](std::initializer_list<QString*> boxes) {
        bool moved = false;
        for (QString* box : boxes) {
            // Only the flag short-circuits. The reset is a separate statement, so boxes after the
            // first filled one are emptied too.
            moved = moved || !box->isEmpty();
            *box = QString();
        }
        return moved;
    };
    if (empty({&url_, &epgUrl_})) emit playlistChanged();
    if (empty({&server_, &username_, &password_})) emit loginChanged();
    if (empty({&name_})) emit nameChanged();
}

void AddSourceModel::add() {
    if (busy_) return;
    // Busy goes up before the call, so a second add() returns early until the reply lowers it.
    setBusy(true);
    setResult(QString(), false);
    const QJsonObject args{{"kind", xtream_ ? "xtream" : "m3u"},
                           {"name", name_},
                           {"url", url_},
                           {"epgUrl", epgUrl_},
                           {"server", server_},
                           {"username", username_},
                           {"password", password_}};
    // The model holds the only lasting owner of this flag, so the weak pointer expires with the
    // model and a late reply returns before touching any member.
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(
        names::cmd::livetv_addSource, args, [this, alive](tl::expected<QJsonValue, QString> reply) {
            if (alive.expired()) return; // the form has gone
            if (reply) {
                // A reply without a usable count still counts as success and reports 0 channels.
                const qint64 n = json::integer(reply->toObject().value("channels")).value_or(0);
                clearBoxes();
                setResult(QStringLiteral("Added ") + QString::number(n) +
                              QStringLiteral(" channels. The TV guide loads in the background."),
                          false);
                emit cleared();
            } else {
                setResult(reply.error().isEmpty() ? QStringLiteral("Something went wrong.")
                                                  : reply.error(),
                          true);
            }
            // Lowered last, so handlers of the signals above still see the form as busy and cannot
            // start another add().
            setBusy(false);
        });
}

PlaylistsModel::PlaylistsModel(QObject* parent) : PlaylistsModel(programEnv(), parent) {}

PlaylistsModel::PlaylistsModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env), tv_(LiveTv::of(env)) {
    // With this model as receiver, Qt drops the connection when the model is destroyed.
    connect(&tv_, &LiveTv::stateChanged, this, &PlaylistsModel::tell);
    tell(); // the starting values, told to no one yet
}

void PlaylistsModel::tell() {
    // A state that moved only the guide's count or the channels leaves the dialog alone.
    if (changedSince(sourcesTold_, {sources(), hasSources()})) emit sourcesChanged();
    if (changedSince(countriesTold_, {countriesShown(), countriesHint(), chips()}))
        emit countriesChanged();
    if (changedSince(englishTold_, {englishOnly(), englishSubtitle()})) emit englishChanged();
}

QVariantList PlaylistsModel::sources() const {
    QVariantList rows;
    for (const QJsonValue& v : tv_.state().value("sources").toArray()) {
        const QJsonObject s = v.toObject();
        const bool xtream = s.value("kind").toString() == QLatin1String("xtream");
        const QString detail = s.value("detail").isString() ? s.value("detail").toString() : "";
        // The id goes through a variant so that a numeric one becomes text too, 7 giving "7",
        // since remove() takes a string.
        rows.append(QVariantMap{
            {"id", s.value("id").toVariant().toString()},
            {"title", s.value("name").isString() ? s.value("name").toString() : QString("")},
            {"subtitle", (xtream ? QStringLiteral("Xtream Codes") : QStringLiteral("M3U")) +
                             QStringLiteral("  \u00B7  ") + detail},
            {"icon", xtream ? QStringLiteral("server") : QStringLiteral("link")}});
    }
    return rows;
}

bool PlaylistsModel::hasSources() const {
    return !tv_.state().value("sources").toArray().isEmpty();
}

QStringList PlaylistsModel::picked() const {
    return json::texts(tv_.state().value("shownCountries"));
}

bool PlaylistsModel::countriesShown() const {
    return !tv_.state().value("countries").toArray().isEmpty();
}

QString PlaylistsModel::countriesHint() const {
    return picked().isEmpty()
               ? QStringLiteral(
                     "Channels from every country show. Pick countries to show only theirs.")
               : QStringLiteral("Only channels from the picked countries show.");
}

// Each chip holds the whole selection that tapping it would produce. With US and GB picked, the US
// chip carries [GB] and an FR chip [US, GB, FR]. Chip 0, "All", carries an empty list, which is
// also what unpicking the last country gives.
QVariantList PlaylistsModel::chips() const {
    const QStringList chosen = picked();
    QVariantList out;
    out.append(QVariantMap{
        {"label", QStringLiteral("All")}, {"chosen", chosen.isEmpty()}, {"codes", QStringList()}});
    for (const QJsonValue& v : tv_.state().value("countries").toArray()) {
        const QJsonObject c = v.toObject();
        const QString code = json::text(c.value("code"));
        // A skipped entry takes no index, so chip positions can differ from positions in the
        // state's array.
        if (code.isNull()) continue;
        QStringList codes = chosen;
        if (codes.contains(code))
            codes.removeAll(code);
        else
            codes.append(code);
        out.append(
            QVariantMap{{"label", code + QStringLiteral("  ") +
                                      QString::number(json::integer(c.value("count")).value_or(0))},
                        {"chosen", chosen.contains(code)},
                        {"codes", codes}});
    }
    return out;
}

bool PlaylistsModel::englishOnly() const {
    return json::isTrue(tv_.state().value("englishOnly"));
}

QString PlaylistsModel::englishSubtitle() const {
    if (!englishOnly())
        return QStringLiteral("Hides Spanish, French and other non-English channels.");
    return QStringLiteral("Spanish, French and other channels are hidden (") +
           QString::number(json::integer(tv_.state().value("otherLanguage")).value_or(0)) +
           QStringLiteral(" of them).");
}

void PlaylistsModel::remove(const QString& id) {
    env_.core.send(names::cmd::livetv_removeSource, {{"id", id}});
}

void PlaylistsModel::pick(int chip) {
    // The chips are rebuilt from the current state, so the index is resolved against that and not
    // against the list QML last drew.
    const QVariantList all = chips();
    if (chip < 0 || chip >= all.size()) return;
    const QStringList codes = all.at(chip).toMap().value("codes").toStringList();
    env_.core.send(names::cmd::livetv_setCountries,
                   {{"countries", QJsonArray::fromStringList(codes)}});
}

void PlaylistsModel::toggleEnglish() {
    // The new value is the opposite of the state's, so two calls before the state moves send the
    // same value.
    env_.core.send(names::cmd::livetv_setEnglishOnly, {{"on", !englishOnly()}});
}

} // namespace vt::livetv
