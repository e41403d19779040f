#pragma once
// The registry of route kinds: each kind's name and group, as the features registered them
// (VT_ROUTE_KINDS, route_kind.h). The program's is filled by the static initialisers as the
// module loads and read on the GUI thread afterwards; a test makes its own.

#include "frame/route_kind.h"

#include <QString>
#include <QStringList>
#include <tl/expected.hpp>
#include <vector>

namespace RouteKind {

class Registry {
  public:
    // Adds the entry, or refuses it with a sentence saying why (and keeps that sentence): its
    // kind is not the number of its name, its name is registered already, or its number is
    // another name's.
    tl::expected<void, QString> add(const Entry& entry);
    // The kinds added, in the order they were.
    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* find(Kind kind) const;
    const QStringList& refusals() const { return refusals_; }

  private:
    std::vector<Entry> entries_;
    QStringList refusals_;
};

// The program's.
const Registry& registry();

} // namespace RouteKind
