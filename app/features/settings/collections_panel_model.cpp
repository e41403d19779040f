/*
 * Turns the list held by the Collections model into the panel's texts and rows, and sends the
 * panel's switch, removals and imports to the core. No copy of the list is kept here: the getters
 * read it afresh, and a change shows once refresh() has brought a new list and rawChanged is
 * passed on as listChanged. An import also has state of its own, busy_ and message_, which
 * changed() announces.
 */
#include "features/settings/collections_panel_model.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "features/collections/collections.h"

#include <QJsonArray>
#include <QVariantMap>

namespace vt::settings {

CollectionsPanelModel::CollectionsPanelModel(QObject* parent)
    : CollectionsPanelModel(programEnv().core, collections::Collections::of(programEnv()), parent) {
}

CollectionsPanelModel::CollectionsPanelModel(CoreLink& core, collections::Collections& collections,
                                             QObject* parent)
    : QObject(parent), core_(core), collections_(collections) {
    // Signal to signal, so the panel also follows a list that something else had refreshed.
    connect(&collections_, &collections::Collections::rawChanged, this,
            &CollectionsPanelModel::listChanged);
}

void CollectionsPanelModel::start() {
    if (started_) return;
    started_ = true;
    collections_.refresh();
}

QJsonObject CollectionsPanelModel::state() const {
    return collections_.raw();
}

bool CollectionsPanelModel::builtinOn() const {
    return json::notFalse(state().value("builtin"));
}

QString CollectionsPanelModel::builtinSubtitle() const {
    QString text = QStringLiteral("The collections Vantrel comes with.");
    if (!json::isTrue(state().value("tmdb")))
        text += QString::fromUtf8(" They need a TMDB key (Settings › TMDB) to find their titles.");
    return text;
}

// A pack with no name, 3 folders and no url becomes "Imported collections" with "3 folders"; a url
// is added after a dot. A missing folder count reads as 0.
QVariantList CollectionsPanelModel::packs() const {
    QVariantList out;
    for (const QJsonValue& v : state().value("packs").toArray()) {
        const QJsonObject pack = v.toObject();
        const QString name = pack.value("name").toString();
        const qint64 folders = json::integer(pack.value("folders")).value_or(0);
        QString subtitle = QString::number(folders) + " folders";
        const QString url = pack.value("url").toString();
        if (!url.isEmpty()) subtitle += QString::fromUtf8("  ·  ") + url;
        out << QVariantMap{
            {"id", json::text(pack.value("id"))},
            {"title", name.isEmpty() ? QStringLiteral("Imported collections") : name},
            {"subtitle", subtitle}};
    }
    return out;
}

QString CollectionsPanelModel::importLabel() const {
    return busy_ ? QString::fromUtf8("Importing…") : QStringLiteral("Import");
}

// The refresh waits for the reply, so the list is asked for after the core has taken the change.
// The callback holds alive weakly and tests it before it touches collections_, as the panel may be
// gone by then.
void CollectionsPanelModel::change(const char* command, const QJsonObject& args) {
    std::weak_ptr<bool> alive = alive_;
    core_.call(command, args, [this, alive](const tl::expected<QJsonValue, QString>& reply) {
        if (alive.expired() || !reply) return;
        collections_.refresh();
    });
}

// Sends the opposite of what the last list says. No local flag is flipped, so the switch moves
// when the refreshed list arrives and stays put if the command fails.
void CollectionsPanelModel::toggleBuiltin() {
    change(names::cmd::collections_setBuiltin, {{"on", !builtinOn()}});
}

void CollectionsPanelModel::remove(const QString& packId) {
    change(names::cmd::collections_remove, {{"pack", packId}});
}

void CollectionsPanelModel::importText(const QString& text) {
    const QString input = text.trimmed();
    if (input.isEmpty() || busy_) return;
    // Falls at once when the import fails, but after a success only when the refresh calls back,
    // so a second import can't start in between.
    busy_ = true;
    message_.clear();
    messageIsError_ = false;
    emit changed();
    std::weak_ptr<bool> alive = alive_;
    core_.call(names::cmd::collections_import, {{"input", input}},
               [this, alive](const tl::expected<QJsonValue, QString>& reply) {
                   if (alive.expired()) return;
                   if (!reply) {
                       message_ = reply.error();
                       messageIsError_ = true;
                       busy_ = false;
                       emit changed();
                       return;
                   }
                   // Sent as soon as the core accepts the text, before the refresh. A failed
                   // import doesn't get here, so the typed text is left to be corrected.
                   emit fieldCleared();
                   const QJsonObject added = reply->toObject();
                   const QString name = added.value("name").toString();
                   const qint64 folders = json::integer(added.value("folders")).value_or(0);
                   collections_.refresh([this, alive, name, folders] {
                       // Tested again because the panel may have gone during the refresh. name and
                       // folders are captured by value, since this can run after the outer
                       // callback and its reply have ended.
                       if (alive.expired()) return;
                       message_ = "Added \"" + name + "\" with " + QString::number(folders) +
                                  " folders. They're on Home now.";
                       messageIsError_ = false;
                       busy_ = false;
                       emit changed();
                   });
               });
}

} // namespace vt::settings
