/*
 * Keeps an editable copy of the Home rows and stores it in the core as one whole layout. Each edit
 * changes a copy of rows_, hands it to setRows(), which rebuilds the list QML shows, and then
 * passes layout() to save(). From there inFlight_ and waiting_ keep a single store call
 * outstanding, with the newest layout taking the waiting place. A reset uses the same queue, but
 * empties the page first and loads the rows again afterwards. The two hover switches stay outside
 * all this and go through "player.set".
 */
#include "features/settings/home_settings_model.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"

#include <QVariantList>
#include <QVariantMap>

namespace vt::settings {
namespace {

bool settingFlag(const QJsonValue& settings, const char* key, bool fallback) {
    // Only a real boolean counts; a missing key or another type gives the fallback, which is on
    // for previews and off for trailers.
    const QJsonValue v = settings.toObject().value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

bool isHidden(const QJsonObject& row) {
    return json::isTrue(row.value("hidden"));
}

} // namespace

HomeSettingsModel::HomeSettingsModel(QObject* parent)
    : HomeSettingsModel(programEnv().core, programEnv().clock, parent) {}

HomeSettingsModel::HomeSettingsModel(CoreLink& core, InputClock& clock, QObject* parent)
    : QObject(parent), core_(core), clock_(clock), rowList_(this) {}

HomeSettingsModel::~HomeSettingsModel() {
    // Zero means no timer is pending, as the callback clears the id when it fires.
    if (resetTimer_) clock_.cancelTimer(resetTimer_);
}

void HomeSettingsModel::start() {
    if (started_) return;
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    core_.on(names::event::playerSettings, [this, alive](const QJsonValue&) {
        if (!alive.expired()) emit settingsChanged();
    });
    load();
}

bool HomeSettingsModel::previewsOn() const {
    return settingFlag(core_.last(names::event::playerSettings), "hoverPreviews", true);
}

bool HomeSettingsModel::trailersOn() const {
    return settingFlag(core_.last(names::event::playerSettings), "hoverTrailers", false);
}

void HomeSettingsModel::togglePreviews() {
    core_.send(names::cmd::player_set, {{"key", "hoverPreviews"}, {"value", !previewsOn()}});
}

void HomeSettingsModel::toggleTrailers() {
    core_.send(names::cmd::player_set, {{"key", "hoverTrailers"}, {"value", !trailersOn()}});
}

void HomeSettingsModel::load() {
    std::weak_ptr<bool> alive = alive_;
    core_.call(names::cmd::home_rows, {}, [this, alive](tl::expected<QJsonValue, QString> reply) {
        if (alive.expired()) return;
        // The rows stay unloaded here, so move(), toggle() and rename() keep returning early; a
        // non-empty error also ends loading().
        if (!reply) {
            error_ = reply.error();
            emit changed();
            return;
        }
        setRows(reply->toArray());
    });
}

void HomeSettingsModel::setRows(QJsonArray rows) {
    // Has to come before the loop, because rowAt() reads rows_.
    rows_ = std::move(rows);
    rowsLoaded_ = true;
    QVariantList entries;
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        const QJsonObject row = rowAt(int(i));
        const QString title = row.value("title").toString();
        // Starts from the row's own fields; the inserts below then overwrite or add the ones the
        // page needs in a fixed form.
        QVariantMap entry = row.toVariantMap();
        entry.insert("title", title);
        entry.insert("hidden", isHidden(row));
        entry.insert("position", int(i) + 1);
        entry.insert("detail", detailOf(row));
        entry.insert("companionTitle", QString::number(i + 1) + ". " + title);
        entry.insert("first", i == 0);
        entry.insert("last", i == rows_.size() - 1);
        entries << entry;
    }
    rowList_.updateRows(entries, QStringLiteral("key"));
    emit changed();
}

QString HomeSettingsModel::detailOf(const QJsonObject& row) {
    QStringList parts;
    const QString addon = row.value("addonName").toString();
    if (!addon.isEmpty()) parts << addon;
    const QString defaultTitle = row.value("defaultTitle").toString();
    // A row from "Shelf" titled "Films", with the default "Movies" and hidden, gives: Shelf · was
    // "Movies" · hidden.
    if (row.value("title").toString() != defaultTitle) parts << "was \"" + defaultTitle + '"';
    if (isHidden(row)) parts << QStringLiteral("hidden");
    return parts.join(QString::fromUtf8(" · "));
}

// Hidden rows keep their place in the order, and names holds only titles that differ from the
// default. Rows a, b (hidden) and c (renamed "New") give order [a, b, c], hidden [b] and names {c:
// "New"}.
QJsonObject HomeSettingsModel::layout() const {
    QJsonArray order, hidden;
    QJsonObject names;
    for (const QJsonValue& v : rows_) {
        const QJsonObject row = v.toObject();
        const QString key = row.value("key").toString();
        order << key;
        if (isHidden(row)) hidden << key;
        const QString title = row.value("title").toString();
        if (title != row.value("defaultTitle").toString()) names.insert(key, title);
    }
    return {{"order", order}, {"hidden", hidden}, {"names", names}};
}

void HomeSettingsModel::move(int index, int step) {
    const int target = index + step;
    if (!rowsLoaded_ || index < 0 || index >= rows_.size() || target < 0 || target >= rows_.size())
        return;
    QJsonArray rows = rows_;
    // Taking the row out shifts the later ones, yet target is still right as its final position:
    // move(0, 1) on [a, b, c] leaves [b, c], and inserting at 1 gives [b, a, c].
    const QJsonValue row = rows.takeAt(index);
    rows.insert(target, row);
    setRows(std::move(rows));
    save(layout(), false);
}

void HomeSettingsModel::toggle(int index) {
    if (!rowsLoaded_ || index < 0 || index >= rows_.size()) return;
    QJsonObject row = rowAt(index);
    row["hidden"] = !isHidden(row);
    QJsonArray rows = rows_;
    rows[index] = row;
    setRows(std::move(rows));
    save(layout(), false);
}

void HomeSettingsModel::rename(int index, const QVariant& result) {
    if (!rowsLoaded_ || index < 0 || index >= rows_.size()) return;
    if (!result.isValid() || result.isNull() || result.typeId() != QMetaType::QString) return;
    QJsonObject row = rowAt(index);
    QString title = result.toString().trimmed();
    // Going back to the default title also drops the row from the names that layout() stores.
    if (title.isEmpty()) title = row.value("defaultTitle").toString();
    row["title"] = title;
    QJsonArray rows = rows_;
    rows[index] = row;
    setRows(std::move(rows));
    save(layout(), false);
}

void HomeSettingsModel::reset() {
    // A second reset during the wait starts the 300 ms anew.
    if (resetTimer_) clock_.cancelTimer(resetTimer_);
    rows_ = {};
    // Blocks edits until the reload, so no layout can be built from the emptied rows; with the
    // error cleared, loading() is true again.
    rowsLoaded_ = false;
    error_.clear();
    rowList_.updateRows({}, QStringLiteral("key"));
    emit changed();
    resetting_ = true;
    resetReplied_ = resetTimed_ = false;
    std::weak_ptr<bool> alive = alive_;
    resetTimer_ = clock_.startTimer(kReloadMs, false, [this, alive] {
        if (alive.expired()) return;
        // The one-shot timer is spent, so its id must not be cancelled later by reset() or the
        // destructor.
        resetTimer_ = 0;
        resetTimed_ = true;
        reloadWhenReady();
    });
    save(QJsonObject(), true);
}

void HomeSettingsModel::save(const QJsonObject& layout, bool isReset) {
    // A waiting reset is never replaced by an edit: after a reset there are no rows to edit
    // until the reload.
    waiting_ = Pending{layout, isReset};
    // With a call in flight the layout just waits for the reply. Of three quick edits A, B and C,
    // A is sent at once, C replaces B, and C goes when A is answered.
    if (!inFlight_) sendNext();
}

void HomeSettingsModel::sendNext() {
    if (!waiting_) return;
    const Pending next = *waiting_;
    // Emptied before the call, so an edit made while it runs finds the place free.
    waiting_.reset();
    inFlight_ = true;
    std::weak_ptr<bool> alive = alive_;
    // A failure is not shown: the page keeps its edited copy.
    core_.call(names::cmd::home_setLayout, {{"layout", next.layout}},
               [this, alive, isReset = next.isReset](const tl::expected<QJsonValue, QString>&) {
                   if (alive.expired()) return;
                   // Cleared on failure as well, or the queue would never send again.
                   inFlight_ = false;
                   if (isReset) {
                       resetReplied_ = true;
                       reloadWhenReady();
                   }
                   sendNext();
               });
}

void HomeSettingsModel::reloadWhenReady() {
    // Both the timer and the reply call this, and whichever comes second gets through. Clearing
    // resetting_ then keeps later calls from loading again.
    if (!resetting_ || !resetReplied_ || !resetTimed_) return;
    resetting_ = false;
    load();
}

} // namespace vt::settings
