/*
 * Answers a request for a title's warnings by running two lookups side by side, the parents guide
 * and the US certification, and joining them into one JSON reply. handle_warnings starts both
 * tasks, waits for both, and turns a failed one into a null rating or an empty list. The guide's
 * answer goes through read_parents_guide, which picks at most one severity per known category from
 * the votes and sorts the result. A reply enters the shared cache only when both lookups
 * succeeded, so a later request tries again after a failure.
 */
#include "catalog/warnings.h"

#include "catalog/kids.h"
#include "http/endpoints.h"
#include "runtime/lenient.h"
#include "runtime/text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vt::warnings {
namespace {

struct Category {
    std::string_view id; // as the service names it
    std::string_view label;
};

// Table order decides the order of categories with equal severity. A guide entry whose category is
// not listed here is ignored.
constexpr std::array<Category, 5> kCategories{{
    {"SEXUAL_CONTENT", "Sex & nudity"},
    {"VIOLENCE", "Violence & gore"},
    {"PROFANITY", "Strong language"},
    {"ALCOHOL_DRUGS", "Alcohol, drugs & smoking"},
    {"FRIGHTENING_INTENSE_SCENES", "Frightening & intense scenes"},
}};

// Lower sorts first. An unlisted level gets 3, so it is kept and lands after "mild". The
// comparison is case-sensitive and relies on winner having lower-cased the level.
int rank(std::string_view severity) {
    if (severity == "severe") return 0;
    if (severity == "moderate") return 1;
    if (severity == "mild") return 2;
    return 3;
}

// A missing or non-integer count is 0. Unsigned numbers pass the integer test too, so they are
// checked apart: one above INT64_MAX would not fit the result and also counts as 0.
std::int64_t votes(const Json& breakdown) {
    const Json* count = lenient::member(breakdown, "voteCount");
    if (!count || !count->is_number_integer()) return 0;
    if (count->is_number_unsigned()) {
        auto value = count->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(value);
    }
    return count->get<std::int64_t>();
}

// The first entry wins when a category appears twice. The pointer refers into the guide, so the
// guide must outlive it.
const Json* entry_of(const Json& guide, std::string_view category) {
    for (const auto& entry : guide)
        if (text::iequals(lenient::string_member(entry, "category"), category)) return &entry;
    return nullptr;
}

// The winning severity of one category's breakdowns, when it beats the "none" votes.
std::optional<std::string> winner(const Json& breakdowns) {
    // Optional rather than 0, so that the first "none" entry is kept even when it has no votes and
    // a second one is ignored.
    std::optional<std::int64_t> none;
    std::optional<std::pair<std::string, std::int64_t>> best;
    for (const auto& breakdown : breakdowns) {
        const std::string level =
            text::ascii_lower(lenient::string_member(breakdown, "severityLevel"));
        const std::int64_t count = votes(breakdown);
        if (level == "none") {
            if (!none) none = count;
        } else if (!level.empty() && (!best || count >= best->second)) {
            // On a tie the later level replaces the earlier one, because the test is >= and not >.
            best.emplace(level, count);
        }
    }
    // The best level must strictly beat "none". With none 10, mild 6 and moderate 10, moderate
    // becomes best but 10 <= 10 gives no warning. Without a "none" entry the bar is 0, so a level
    // with zero votes can't win.
    if (!best || best->second <= none.value_or(0)) return std::nullopt;
    return best->first;
}

// The US certification: none and not failed without a key or for a title without one; failed
// when the lookup itself failed.
struct Rating {
    std::optional<std::string> text;
    bool failed = false;
};

awaitable<Rating> fetch_certification(Services s, std::string id, std::string type) {
    auto key = tmdb::api_key(s.records);
    if (!key) co_return Rating{};
    kids::Services services{s.records, s.prefs, s.client};
    auto found = co_await kids::certification(services, *key, std::move(id), std::move(type));
    if (!found) co_return Rating{std::nullopt, true};
    if (text::is_blank(*found)) co_return Rating{};
    co_return Rating{std::move(*found), false};
}

Json reply_of(const std::optional<std::string>& rating, const std::vector<WarningItem>& items) {
    Json list = Json::array();
    for (const auto& item : items)
        list.push_back(Json{{"label", item.label}, {"severity", item.severity}});
    return Json{{"rating", json::or_null(rating)}, {"warnings", std::move(list)}};
}

} // namespace

std::vector<WarningItem> read_parents_guide(const Json& answer) {
    std::vector<WarningItem> items;
    const Json* guide = lenient::member(answer, "parentsGuide");
    if (!guide || !guide->is_array()) return items;
    for (const auto& category : kCategories) {
        const Json* entry = entry_of(*guide, category.id);
        if (!entry) continue;
        const Json* breakdowns = lenient::member(*entry, "severityBreakdowns");
        if (!breakdowns || !breakdowns->is_array()) continue;
        if (auto severity = winner(*breakdowns))
            items.push_back({std::string(category.label), std::move(*severity)});
    }
    // The sort must be stable to keep table order within a severity: moderate violence, severe
    // profanity and moderate alcohol come out as profanity, violence, alcohol.
    std::stable_sort(items.begin(), items.end(), [](const WarningItem& a, const WarningItem& b) {
        return rank(a.severity) < rank(b.severity);
    });
    return items;
}

// Nothing means the request failed, while an empty vector means the guide was read and holds no
// warning. handle_warnings needs the difference to decide on caching.
awaitable<std::optional<std::vector<WarningItem>>> fetch_parents_guide(http::Client client,
                                                                       std::string imdb_id) {
    const std::string url = endpoints::address(endpoints::Service::ParentsGuide) + "/" +
                            http::encode_path(imdb_id) + "/parentsGuide";
    Headers headers{{"Accept", "application/json"}};
    auto answer = co_await http::get_json(std::move(client), url, std::move(headers));
    if (!answer) co_return std::nullopt;
    co_return read_parents_guide(*answer);
}

awaitable<Json> handle_warnings(Services s, dispatch::MetaArg meta) {
    // Drops everything from the first colon, so "tt0123:1:2" becomes "tt0123". Without a colon
    // find gives npos and the whole id stays. Ids that differ only after the colon share one cache
    // entry.
    const std::string imdb = meta.id.substr(0, meta.id.find(':'));
    if (!tmdb::is_imdb_id(imdb)) co_return reply_of(std::nullopt, {});
    if (auto cached = s.cache.replies.find(imdb)) co_return std::move(*cached);
    const std::string type = lenient::value_text(meta.value, "type").value_or("");
    // Both tasks are spawned before either is joined, so the lookups overlap. The lambdas only
    // return a coroutine whose by-value parameters hold their own copies, so nothing refers to the
    // captures afterwards.
    auto guide = async::spawn([client = s.client, imdb](async::CancelToken) {
        return fetch_parents_guide(client, imdb);
    });
    auto rating = async::spawn(
        [s, id = meta.id, type](async::CancelToken) { return fetch_certification(s, id, type); });
    auto items = co_await guide.join();
    auto found = co_await rating.join();
    // There are two layers to check: whether the task gave a result at all, and whether the
    // request inside it succeeded.
    const bool answered = items && *items;
    const bool rated = found && !found->failed;
    auto reply = reply_of(found ? found->text : std::nullopt,
                          answered ? **items : std::vector<WarningItem>());
    if (answered && rated) s.cache.replies.insert(imdb, reply);
    co_return reply;
}

} // namespace vt::warnings
