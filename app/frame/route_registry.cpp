/*
 * Keeps the program's route kinds in one list and looks them up by number. The free add passes its
 * entries to that registry one by one, logs each refusal and goes on with the rest. An entry is
 * checked against those added before it, so of two that clash the first registered stays.
 */
#include "frame/route_registry.h"

namespace RouteKind {
namespace {

Registry& programRegistry() {
    // Built on the first call, so static initialisers in other source files can register kinds
    // before this file's own have run.
    static Registry registry;
    return registry;
}

} // namespace

tl::expected<void, QString> Registry::add(const Entry& entry) {
    const QString name = QString::fromLatin1(entry.name);
    QString refusal;
    if (entry.kind != of(entry.name)) {
        refusal = QStringLiteral("The route kind %1 is not the number of its name.").arg(name);
    } else if (const Entry* same = find(entry.kind)) {
        // Different names with equal numbers are a hash collision; the message puts the name
        // already registered first.
        refusal = QString::fromLatin1(same->name) == name
                      ? QStringLiteral("The route kind %1 is registered twice.").arg(name)
                      : QStringLiteral("The route kinds %1 and %2 have the same number.")
                            .arg(QString::fromLatin1(same->name), name);
    }
    if (!refusal.isEmpty()) {
        refusals_.append(refusal);
        return tl::make_unexpected(refusal);
    }
    entries_.push_back(entry);
    return {};
}

const Entry* Registry::find(Kind kind) const {
    for (const Entry& entry : entries_) {
        // The pointer leads into the vector, so a later add that makes it grow leaves the pointer
        // dangling.
        if (entry.kind == kind) return &entry;
    }
    return nullptr;
}

const Registry& registry() {
    return programRegistry();
}

bool add(std::initializer_list<Entry> entries) {
    bool added = true;
    for (const Entry& entry : entries) {
        if (auto done = programRegistry().add(entry); !done) {
            qWarning("routes: %s", qPrintable(done.error()));
            added = false;
        }
    }
    return added;
}

QString name(Kind kind) {
    const Entry* entry = registry().find(kind);
    return entry ? QString::fromLatin1(entry->name) : QString();
}

Group groupOf(Kind kind) {
    const Entry* entry = registry().find(kind);
    return entry ? entry->group : noGroup;
}

} // namespace RouteKind

// The frame's own kinds (route_kind.h); each feature registers its own beside its screen rows.
VT_ROUTE_KINDS({"main", RouteKind::main}, {"player", RouteKind::player}, {"live", RouteKind::live},
               {"games", RouteKind::games})
