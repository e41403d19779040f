/*
 * Holds the collection rails of the current profile and asks the core again when the profile
 * changes. Each profiles event runs load(), which skips the request if loadedFor_ matches and a
 * reply is held, while refresh() asks regardless. A reply goes to take(), which stores it raw and
 * replaces the rails only if railsOf() accepts its shape. of() makes and starts the instance
 * shared within an env, and create() gives QML the program's one.
 */
#include "features/collections/collections.h"
#include "vantrel_names.h"

#include "state/appstate.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QPointer>
#include <optional>

namespace vt::collections {

Collections::Collections(CoreLink& core, QObject* parent) : QObject(parent), core_(core) {}

Collections& Collections::of(FeatureEnv& env) {
    return env.shared.get<Collections>([&env] {
        auto made = std::make_unique<Collections>(env.core);
        made->start();
        return made;
    });
}

Collections* Collections::create(QQmlEngine*, QJSEngine*) {
    Collections* c = &of(programEnv());
    // The env's shared store owns the object, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(c, QJSEngine::CppOwnership);
    return c;
}

void Collections::start() {
    if (started_) return;
    started_ = true;
    // The core keeps its handlers for good: one must not reach a set of rails that is gone.
    QPointer<Collections> self(this);
    core_.on(names::event::profiles, [self](const QJsonValue&) {
        if (self) self->load();
    });
}

QString Collections::currentProfile() const {
    auto profiles = ProfilesState::read(core_.last(names::event::profiles));
    // Before a readable profiles state exists, the initial state's profile stands in.
    return profiles ? profiles->current().id() : ProfilesState::initial().current().id();
}

void Collections::load() {
    const QString profile = currentProfile();
    // While raw_ is empty the same profile is asked for again at the next event, as after a failed
    // first request.
    if (profile == loadedFor_ && !raw_.isEmpty()) return;
    loadedFor_ = profile;
    refresh();
}

void Collections::refresh(std::function<void()> done) {
    QPointer<Collections> self(this);
    core_.call(names::cmd::collections_list, {},
               [self, done = std::move(done)](tl::expected<QJsonValue, QString> reply) {
                   if (self && reply && reply->isObject()) self->take(reply->toObject());
                   // Runs outside the check above, so a caller hears back after a failure too, and
                   // even when this object is gone.
                   if (done) done();
               });
}

namespace {

// The rails of a reply; nothing when one of them has the wrong shape.
std::optional<QVariantList> railsOf(const QJsonObject& reply) {
    const QJsonValue list = reply.value("rails");
    // A reply without "rails" counts as a valid empty list and clears the rails, unlike one where
    // it isn't an array.
    if (list.isUndefined()) return QVariantList();
    if (!list.isArray()) return std::nullopt;
    QVariantList rails;
    for (const QJsonValue& r : list.toArray()) {
        const QJsonObject rail = r.toObject();
        if (!r.isObject() || !rail.value("key").isString()) return std::nullopt;
        QVariantList folders;
        for (const QJsonValue& f : rail.value("folders").toArray()) {
            if (!f.isObject()) return std::nullopt;
            const QJsonObject folder = f.toObject();
            // Going through QVariant keeps a numeric id: 7 becomes "7", where QJsonValue's
            // toString() would give an empty string.
            folders.append(QVariantMap{{"id", folder.value("id").toVariant().toString()},
                                       {"title", folder.value("title").toString()},
                                       {"cover", folder.value("cover").toVariant()}});
        }
        if (folders.isEmpty()) continue;
        rails.append(QVariantMap{{"key", rail.value("key").toString()},
                                 {"title", rail.value("title").toString()},
                                 {"folders", folders}});
    }
    return rails;
}

} // namespace

void Collections::take(const QJsonObject& reply) {
    // Stored before the shape is checked, so raw_ and rails_ can come from different replies.
    raw_ = reply;
    emit rawChanged();
    if (auto rails = railsOf(reply)) {
        rails_ = *rails;
        emit railsChanged();
    }
}

} // namespace vt::collections
