/*
 * Copies a JSON row into a HomeRow, refusing it when a required text or list item is bad, and
 * answers the remaining getters from the kept JSON.
 */
#include "state/records/home_row.h"

#include "bridge/json_read.h"

using vt::json::isTrue;
using vt::json::requiredText;

Read<HomeRow> HomeRow::read(const QJsonObject& json) {
    HomeRow r;
    for (auto [key, field] :
         {std::pair{"key", &r.key_}, {"title", &r.title_}, {"addonName", &r.addonName_}}) {
        auto value = requiredText(json, key);
        if (!value) return tl::unexpected(value.error());
        *field = *value;
    }
    // A missing "items" gives an empty list, since toArray() on a non-array is empty; one bad
    // element refuses the whole row.
    auto items = readList<MetaPreview>(json.value("items"));
    if (!items) return tl::unexpected(items.error());
    r.json_ = json;
    r.items_ = *items;
    return r;
}
bool HomeRow::loading() const {
    return isTrue(json_.value("loading"));
}
QVariantList HomeRow::itemList() const {
    return toVariantList(items_);
}
