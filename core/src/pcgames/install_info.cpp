/*
 * Asks a store's tool what a game would take and reads the sizes from its JSON answer. The request
 * handler finds the store's sizes operation in the store table; GOG's one leads back to the info
 * run here, whose answer is reduced to one language with its sizes, folder name and version. The
 * GOG install plan uses the same result for its command line. A size that isn't known travels as
 * an empty optional and ends as null in the reply.
 */
#include "pcgames/install_info.h"

#include "pcgames/refresh.h"
#include "pcgames/store_tool.h"
#include "pcgames/tools.h"

#include <vector>

namespace vt::pcgames {
namespace {

using Failed = tl::unexpected<std::string>;

Json size_json(std::optional<std::uint64_t> size) {
    return size ? Json(*size) : Json(nullptr);
}

} // namespace

std::optional<std::uint64_t> size_member(const Json& object, std::string_view key) {
    const Json& value = member_of(object, key);
    if (!value.is_number_unsigned()) return std::nullopt;
    return value.get<std::uint64_t>();
}

std::optional<std::uint64_t> first_size(const Json& answer,
                                        std::initializer_list<std::string_view> keys) {
    for (auto key : keys)
        if (auto size = size_member(answer, key)) return size;
    return std::nullopt;
}

tl::expected<Json, std::string> tool_answer(const tl::expected<ToolRun, std::string>& run) {
    if (!run) return Failed(run.error());
    if (auto answer = run_answer(*run)) return std::move(*answer);
    return Failed(summarize_tool_error(*run));
}

// With 100 under "*" and 40 under "en-US", the language "en-US" gives 140, and "de-DE" without a
// part of its own gives 100. A top-level size wins over both. The overflow test subtracts, because
// the sum itself would wrap round.
std::optional<std::uint64_t> gog_size(const Json& answer, std::string_view language,
                                      std::string_view key) {
    if (auto top = size_member(answer, key)) return top;
    const Json& sizes = member_of(answer, "size");
    const auto common = size_member(member_of(sizes, "*"), key).value_or(0);
    const auto own = size_member(member_of(sizes, language), key).value_or(0);
    // Two parts too large to add are no size anyone can download.
    if (own > UINT64_MAX - common) return std::nullopt;
    const auto sum = common + own;
    // Missing parts were read as 0 above, so a sum of 0 can't be told from no sizes at all.
    if (sum == 0) return std::nullopt;
    return sum;
}

GogInfo read_gog_info(const Json& answer) {
    GogInfo info;
    std::optional<std::string> first, english;
    if (const Json& languages = member_of(answer, "languages"); languages.is_array())
        for (const auto& l : languages) {
            if (!l.is_string()) continue;
            const auto& text = l.get_ref<const std::string&>();
            if (!first) first = text;
            if (!english && text.starts_with("en")) english = text;
        }
    // "de-DE" then "en-US" gives "en-US"; "fr-FR" then "de-DE" gives "fr-FR". This must be settled
    // before the sizes are read, since they depend on the language.
    info.language = english ? *english : first ? *first : "en-US";
    info.downloadSize = gog_size(answer, info.language, "download_size");
    info.diskSize = gog_size(answer, info.language, "disk_size");
    info.folderName = json_string_field(answer, "folder_name");
    info.versionName = json_string_field(answer, "versionName");
    return info;
}

awaitable<tl::expected<GogInfo, std::string>> gog_install_info(StatePtr state, std::string id) {
    // Named: GCC 12 can't take a braced list inside a co_await.
    std::vector<std::string> arguments{"info", id, "--os", "windows"};
    auto run = co_await run_tool(state, "gog", std::move(arguments));
    auto answer = tool_answer(run);
    if (!answer) co_return Failed(std::move(answer.error()));
    co_return read_gog_info(*answer);
}

awaitable<tl::expected<Json, std::string>> handle_install_info(StatePtr state, std::string store,
                                                               std::string id) {
    // A store that isn't in the table has no sizes to tell; its folder is still the one.
    InstallSizes sizes;
    Json reply = Json::object();
    if (const auto* ops = store_ops(store)) {
        // Without its tool nothing can be sized or installed: the dialog says what to do and
        // offers no Install.
        if (auto missing = missing_tool(*state, store)) {
            // A missing tool isn't a failed request: the reply still carries the folder, with both
            // sizes null.
            reply["toolMissing"] = std::move(*missing);
        } else {
            auto asked = co_await ops->sizes(state, std::move(id));
            if (!asked) co_return Failed(std::move(asked.error()));
            sizes = *asked;
        }
    }
    reply["downloadSize"] = size_json(sizes.download);
    reply["diskSize"] = size_json(sizes.disk);
    reply["dir"] = install_dir(*state);
    co_return reply;
}

} // namespace vt::pcgames
