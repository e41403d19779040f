/*
 * Looks for traces of a started core in two places. newest_event waits on the messages the capture
 * holds and reads them from the newest back, while files_holding goes through the given folders
 * once, without waiting, and loads each candidate file whole.
 */
#include "support/started_core.h"

#include "support/capture.h"
#include "support/scratch.h"

namespace vt::test {

std::optional<Json> newest_event(const std::string& name,
                                 const std::function<bool(const Json&)>& wanted,
                                 std::chrono::milliseconds limit) {
    std::optional<Json> found;
    Capture::instance().await(
        [&](const std::vector<Posted>& posted) {
            for (auto it = posted.rbegin(); it != posted.rend(); ++it) {
                // With exceptions off, text that isn't JSON parses to a discarded value, which
                // is_object then turns away.
                const Json m = Json::parse(it->text, nullptr, false);
                if (!m.is_object() || m.value("t", "") != "e" || m.value("n", "") != name) continue;
                // If 1 and then 2 were posted and wanted asks for 1, the scan meets 2 first and
                // stops here.
                if (!wanted(m["v"])) return false;
                found = m["v"];
                return true;
            }
            return false;
        },
        limit);
    return found;
}

std::vector<std::string> files_holding(const std::vector<std::filesystem::path>& folders,
                                       const std::string& text,
                                       const std::filesystem::path& allowed) {
    namespace fs = std::filesystem;
    // The allowed file's save in progress (its private temporary, renamed over it) is that file.
    fs::path allowed_temp = allowed;
    // += extends the file name, records.json to records.json.tmp, where / would add a folder
    // level.
    allowed_temp += ".tmp";
    std::vector<std::string> found;
    for (const auto& folder : folders) {
        std::error_code ec;
        if (!fs::exists(folder, ec)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
            if (entry.is_regular_file(ec) && entry.path() != allowed &&
                entry.path() != allowed_temp && slurp(entry.path()).find(text) != std::string::npos)
                found.push_back(entry.path().string());
    }
    return found;
}

} // namespace vt::test
