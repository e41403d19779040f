#include "frame/screen_table.h"

#include <vector>

namespace vt::screens {
namespace {

// Filled by the features' static initialisers as the module loads, read on the GUI thread.
std::vector<Row>& table() {
    static std::vector<Row> rows;
    return rows;
}

} // namespace

bool add(std::initializer_list<Row> rows) {
    for (const Row& row : rows)
        table().push_back(row);
    return true;
}

const Row* find(RouteKind::Kind kind) {
    for (const Row& row : table()) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

QUrl url(RouteKind::Kind kind) {
    const Row* row = find(kind);
    if (!row) return {};
    return QUrl(QStringLiteral("qrc:/Vantrel/") + QString::fromLatin1(row->file));
}

} // namespace vt::screens
