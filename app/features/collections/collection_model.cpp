/*
 * Turns the core's one reply about a folder into the texts and the filtered grid that a page binds
 * to. start() sends the request, its reply fills data_ and items_ or else error_, and rebuild()
 * then refills shown_ and lets tell() emit what moved. setFilter() takes the same path through
 * rebuild() without a new request. The folder id is read when start() runs, so it has to be set
 * before that.
 */
#include "features/collections/collection_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "frame/feature_env.h"
#include "lists/title_entries.h"

#include <QPointer>

namespace vt::collections {

CollectionModel::CollectionModel(QObject* parent) : CollectionModel(programEnv().core, parent) {}

CollectionModel::CollectionModel(CoreLink& core, QObject* parent) : QObject(parent), core_(core) {
    tell(); // the starting values, told to no one yet
}

void CollectionModel::setFolderId(const QString& id) {
    if (id == folderId_) return;
    folderId_ = id;
    emit routeChanged();
}

void CollectionModel::start() {
    if (started_) return;
    started_ = true;
    // The reply can come after the page is destroyed, so the callback checks this guarded pointer
    // before it touches a member.
    QPointer<CollectionModel> self(this);
    core_.call(names::cmd::collections_folder, {{"id", folderId_}},
               [self](tl::expected<QJsonValue, QString> reply) {
                   if (!self) return;
                   if (reply) {
                       self->data_ = reply->toObject();
                       self->items_ = lists::objectsOf(self->data_->value("items"));
                   } else {
                       self->error_ = reply.error();
                   }
                   // Needed after a failure too: error_ reaches the page only through tell().
                   self->rebuild();
               });
}

QString CollectionModel::cover() const {
    return data_ ? json::text(data_->value("cover")) : QString();
}

QString CollectionModel::description() const {
    return data_ ? json::text(data_->value("description")) : QString();
}

QString CollectionModel::countText() const {
    if (!data_) return {};
    const auto n = items_.size();
    return QString::number(n) + (n == 1 ? QStringLiteral(" title") : QStringLiteral(" titles"));
}

bool CollectionModel::mixed() const {
    bool series = false, other = false;
    // A movie and a channel both set other, so those two alone are not mixed; a series has to
    // stand beside them.
    for (const QJsonObject& item : items_)
        (item.value("type").toString() == QLatin1String("series") ? series : other) = true;
    return series && other;
}

void CollectionModel::setFilter(const QString& filter) {
    if (filter == filter_) return;
    filter_ = filter;
    emit filterChanged();
    rebuild();
}

QString CollectionModel::emptyText() const {
    if (!error_.isEmpty()) return error_;
    if (!data_ || shown_.count() > 0) return {};
    return QStringLiteral("Nothing was found for this collection. If it uses an addon's "
                          "catalog, install that addon first.");
}

void CollectionModel::rebuild() {
    QList<QJsonObject> shown;
    for (const QJsonObject& item : items_) {
        const bool series = item.value("type").toString() == QLatin1String("series");
        // With "movie" the left comparison is false, so every item that isn't a series passes, a
        // channel or an item without a type included.
        if (filter_ == QLatin1String("all") || (filter_ == QLatin1String("series")) == series)
            shown.append(item);
    }
    // The list has to be refilled before tell(), because emptyText() reads its count.
    shown_.update(lists::titleEntries(shown));
    tell();
}

void CollectionModel::tell() {
    if (changedSince(folderTold_, {cover(), description(), countText(), mixed()}))
        emit folderChanged();
    if (changedSince(statusTold_, {answered(), error_, emptyText()})) emit statusChanged();
}

} // namespace vt::collections
