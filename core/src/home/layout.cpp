/*
 * Turns the stored layout and the candidate catalogues into ordered, titled rows.
 * apply_home_layout matches both sides by row_key, sorts by the user's order, then picks the
 * user's title or the default one. Layout parts that are missing fall back to a null value, so an
 * empty layout leaves the candidates in their incoming order.
 */
#include "home/layout.h"

#include "runtime/lenient.h"
#include "runtime/text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <set>

namespace vt::home {
namespace {

// The user's name for the row: a text that isn't blank, trimmed.
std::optional<std::string> user_title(const Json& names, const std::string& key) {
    const Json* name = lenient::member(names, key);
    if (!name || !name->is_string()) return std::nullopt;
    auto trimmed = text::trim(name->get_ref<const std::string&>());
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::string type_label(const std::string& type) {
    if (type == "movie") return "Movies";
    if (type == "series") return "Series";
    return capitalize_first(type);
}

const Json& member_or_null(const Json& layout, std::string_view key) {
    // Static because a reference to it is returned and must stay valid after the call.
    static const Json none;
    const Json* value = lenient::member(layout, key);
    return value ? *value : none;
}

} // namespace

std::string capitalize_first(std::string_view text) {
    if (text.empty()) return {};
    std::int32_t end = 0;
    UChar32 first = 0;
    U8_NEXT(text.data(), end, static_cast<std::int32_t>(text.size()), first);
    if (first < 0) return std::string(text); // not UTF-8 here: leave it as it came
    std::string out;
    // The root locale keeps the result independent of the system language: under Turkish rules "i"
    // would become a dotted capital.
    icu::UnicodeString(first).toUpper(icu::Locale::getRoot()).toUTF8String(out);
    // U8_NEXT moved end past the first character in bytes: for "élan" it is 2, and "lan" is
    // appended.
    out.append(text.substr(static_cast<std::size_t>(end)));
    return out;
}

std::string default_row_title(const CatalogRef& ref) {
    const auto& catalog = ref.catalog;
    // A catalogue with a blank name, id "popular" and type "movie" becomes "Popular · Movies".
    std::string part = catalog.name && !text::is_blank(*catalog.name)
                           ? *catalog.name
                           : capitalize_first(catalog.id);
    return part + " \u00B7 " + type_label(catalog.type);
}

std::vector<LayoutRow> apply_home_layout(const Json& layout, std::vector<CatalogRef> candidates) {
    const auto order = lenient::string_values(member_or_null(layout, "order"));
    const auto hidden_list = lenient::string_values(member_or_null(layout, "hidden"));
    const std::set<std::string> hidden(hidden_list.begin(), hidden_list.end());
    const Json& names = member_or_null(layout, "names");

    struct Placed {
        std::size_t position;
        CatalogRef ref;
    };
    std::vector<Placed> placed;
    placed.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string key = row_key(candidates[i]);
        auto at = std::find(order.begin(), order.end(), key);
        // Unlisted rows start after all listed positions: with three keys in order, an unlisted
        // candidate at index 2 gets 3 + 2 = 5. Keys that match no candidate only leave gaps.
        std::size_t position =
            at != order.end() ? std::size_t(at - order.begin()) : order.size() + i;
        placed.push_back({position, std::move(candidates[i])});
    }
    // Candidates sharing a listed key get the same position, and the stable sort keeps them in
    // incoming order.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.position < b.position; });

    std::vector<LayoutRow> out;
    out.reserve(placed.size());
    for (auto& p : placed) {
        const std::string key = row_key(p.ref);
        // Key and title must be made before the next statement moves p.ref away, since both read
        // from it.
        std::string title = user_title(names, key).value_or(default_row_title(p.ref));
        out.push_back({std::move(p.ref), std::move(title), hidden.count(key) > 0});
    }
    return out;
}

} // namespace vt::home
