/*
 * Builds the subtitle reply for one video by asking several add-ons side by side and merging their
 * answers. list_subtitles drives the steps: subtitle_sources settles whom to ask, one spawned
 * fetch_addon_subtitles per source turns the answer's items into entries through read_entry, and
 * order_entries caps and sorts the lot. Answers are joined in source order, not order of arrival,
 * so the cap does not depend on which source was fastest.
 */
#include "subtitles/list.h"

#include "addons/installed.h"
#include "addons/lookup.h"
#include "addons/urls.h"
#include "http/endpoints.h"
#include "runtime/lenient.h"
#include "subtitles/languages.h"

#include <algorithm>
#include <map>

namespace vt::subtitles {
namespace {

std::string meta_type(const Json& meta) {
    return lenient::value_text(meta, "type").value_or("movie");
}

} // namespace

std::vector<SubtitleSource> subtitle_sources(std::vector<SubtitleSource> supporting,
                                             const std::string& video_id) {
    // With no supporting add-on and an id that does not begin with "tt", the empty list goes back
    // and the reply ends up empty.
    if (!supporting.empty() || video_id.size() < 2 || !video_id.starts_with("tt"))
        return supporting;
    return {{endpoints::address(endpoints::Service::OpenSubtitlesAddon), "OpenSubtitles"}};
}

std::optional<Json> read_entry(const Json& item, const std::string& addon) {
    auto url = lenient::value_text(item, "url");
    if (!url) return std::nullopt;
    std::string lang = lenient::value_text(item, "lang").value_or("");
    // Must come before lang is moved into the entry below. An item without "lang" is kept, with
    // both texts empty.
    std::string language = language_name(lang);
    return Json{{"url", std::move(*url)},
                {"lang", std::move(lang)},
                {"language", std::move(language)},
                {"addon", addon}};
}

Json order_entries(std::vector<Json> joined, const std::string& preferred) {
    struct Kept {
        bool other;
        std::string language;
        Json entry;
    };
    std::vector<Kept> kept;
    std::map<std::string, std::size_t> counts;
    for (auto& entry : joined) {
        std::string language = entry["language"].get<std::string>();
        // The cap runs before the sort, so earlier sources fill it first: four English entries
        // from one source and five from the next leave four and two. Counting by display name
        // makes "en" and "eng" share one count.
        if (++counts[language] > per_language) continue;
        const bool other = !same_language(entry["lang"].get<std::string>(), preferred);
        kept.push_back({other, std::move(language), std::move(entry)});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        // With an empty preferred text other is true throughout, and the language name alone
        // decides.
        if (a.other != b.other) return !a.other;
        return a.language < b.language; // bytes; a prefix first
    });
    Json out = Json::array();
    for (auto& k : kept)
        out.push_back(std::move(k.entry));
    return out;
}

awaitable<std::vector<Json>> fetch_addon_subtitles(http::Client client, std::string type,
                                                   std::string video_id, SubtitleSource source) {
    std::vector<Json> out;
    auto request = client.get(addons::subtitles_url(source.base, type, video_id));
    request.total_timeout(source_limit);
    auto answer = co_await http::send_json(std::move(request));
    // A failed request gives the same empty list as an answer without a "subtitles" array, so one
    // bad source does not spoil the others' entries.
    if (!answer) co_return out;
    const Json* list = lenient::member(*answer, "subtitles");
    if (!list || !list->is_array()) co_return out;
    for (const auto& item : *list)
        if (auto entry = read_entry(item, source.name)) out.push_back(std::move(*entry));
    co_return out;
}

awaitable<Json> list_subtitles(ListServices s, Json meta, std::string video_id) {
    const std::string type = meta_type(meta);
    auto installed = addons::installed_addons(*s.records, *s.prefs);
    auto loaded = co_await addons::resolve_all(s.manifests.get(), std::move(installed));
    std::vector<SubtitleSource> supporting;
    for (const auto& a : loaded)
        if (addons::supports(a.manifest, "subtitles", type, video_id))
            supporting.push_back({addons::base_url(a.entry), a.manifest.name});
    const auto sources = subtitle_sources(std::move(supporting), video_id);

    std::vector<async::TaskHandle<std::vector<Json>>> asked;
    // Every task is started before the first is joined, so slow sources wait out their limits
    // together and not one after another. The lambda holds copies because the tasks run on past
    // this loop's turn.
    for (const auto& source : sources)
        asked.push_back(
            async::spawn([client = s.client, type, video_id, source](async::CancelToken) {
                return fetch_addon_subtitles(client, type, video_id, source);
            }));
    std::vector<Json> joined;
    for (auto& task : asked)
        if (auto entries = co_await task.join())
            for (auto& entry : *entries)
                joined.push_back(std::move(entry));

    // Read once the answers are in, so a setting changed meanwhile counts. A missing function or a
    // value that is no text prefers nothing.
    const Json preferred = s.preferred_language ? s.preferred_language() : Json();
    co_return order_entries(std::move(joined),
                            preferred.is_string() ? preferred.get<std::string>() : std::string());
}

} // namespace vt::subtitles
