// The updater's record, its JSON forms and the pure rules: versions, installer names,
// verification and the reading of the feed's reply.
#include "updater/updater.h"
#include "names/updater.h"

#include "dispatch/args.h"
#include "dispatch/bridge.h"
#include "http/endpoints.h"
#include "runtime/digest.h"
#include "runtime/lenient.h"
#include "runtime/text.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace vt::updater {
namespace fs = std::filesystem;

namespace {

// Holds for exactly 64 hex digits in either case. The lambda takes unsigned char because isxdigit
// is undefined for negative char values.
bool is_hex_digest(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

} // namespace

Json write_update_info(const UpdateInfo& info) {
    Json j = Json::object();
    j["version"] = info.version;
    j["url"] = info.url;
    j["size"] = info.size;
    j["sha256"] = json::or_null(info.sha256);
    j["notes"] = json::or_null(info.notes);
    return j;
}

Json write_update_state(const UpdateState& s) {
    Json j = Json::object();
    j["checking"] = s.checking;
    j["available"] = s.available ? write_update_info(*s.available) : Json(nullptr);
    j["progress"] = s.progress ? Json(*s.progress) : Json(nullptr);
    j["ready"] = s.ready;
    j["installing"] = s.installing;
    j["error"] = json::or_null(s.error);
    j["lastChecked"] = s.last_checked;
    j["currentVersion"] = s.current_version;
    return j;
}

Options default_options() {
    Options o;
    o.service = endpoints::address(endpoints::Service::PlenwickUpdate);
    o.post = [](Json state) { bridge::emit_state(names::event::update, std::move(state)); };
    o.now = [] { return dispatch::now_ms(); };
    return o;
}

// client_ is built from options_.client, not from the moved-from parameter, so options_ has to
// stay declared before client_ in the class.
Updater::Updater(fs::path folder, std::string current_version, Options options)
    : folder_(std::move(folder)), options_(std::move(options)), client_(options_.client) {
    state_.current_version = std::move(current_version);
    // check() calls now() without testing it, so an empty clock is filled in here; an empty post
    // is fine, since publish() tests for it.
    if (!options_.now) options_.now = [] { return dispatch::now_ms(); };
}

UpdateState Updater::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// Tests and claims under one lock, so of two callers at the same moment only one gets true. That
// caller must later set checking back to false, as check() does on success and failure, or every
// later check is turned away. A refused call changes and posts nothing.
bool Updater::begin_check() {
    UpdateState copy;
    {
        std::lock_guard lock(mutex_);
        // progress has a value while a download runs; holding_ covers the gap between checking
        // going false and progress being set.
        if (state_.checking || state_.progress || state_.installing || holding_) return false;
        state_.checking = true;
        state_.error.reset();
        copy = state_;
    }
    // Posted after the lock is released: the mutex isn't recursive, so a post handler that calls
    // state() would otherwise deadlock.
    publish(copy);
    return true;
}

void Updater::set_holding(bool holding) {
    std::lock_guard lock(mutex_);
    holding_ = holding;
}

void Updater::publish(const UpdateState& copy) const {
    if (options_.post) options_.post(write_update_state(copy));
}

std::shared_ptr<Updater> create(fs::path folder, std::string current_version, Options options) {
    return std::make_shared<Updater>(std::move(folder), std::move(current_version),
                                     std::move(options));
}

std::shared_ptr<Updater> create(fs::path folder, std::string current_version) {
    return create(std::move(folder), std::move(current_version), default_options());
}

void clear_updates_folder(const Updater& updater) {
    std::error_code ec;
    // A folder that is missing or can't be read sets ec and ends the loop quietly. Removal errors
    // go to a separate code, so one stuck file doesn't keep the rest from being deleted.
    // Subfolders stay.
    for (fs::directory_iterator it(updater.folder(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (!it->is_directory(ignored)) fs::remove(it->path(), ignored);
    }
}

// "msi" for a url ending in ".msi", the Linux package kinds for theirs, "exe" otherwise.
fs::path installer_name(const Updater& updater, const UpdateInfo& info) {
    // Lower-cased so that a url ending in ".AppImage" matches too: version 1.2.0 then gives
    // "VantrelSetup-1.2.0.appimage".
    const std::string url = text::ascii_lower(info.url);
    std::string extension = "exe";
    for (std::string_view kind : {"msi", "deb", "rpm", "appimage"})
        if (url.ends_with("." + std::string(kind))) extension = kind;
    return updater.folder() / ("VantrelSetup-" + info.version + "." + extension);
}

bool for_windows(const fs::path& installer) {
    // The case-sensitive comparison is enough for paths from installer_name(), which writes its
    // extensions in lower case.
    const auto extension = installer.extension();
    return extension == ".msi" || extension == ".exe";
}

// Downloaded code is never run unchecked: without a SHA-256 nothing verifies.
bool verify_installer(const fs::path& path, const UpdateInfo& info) {
    std::error_code ec;
    const auto length = fs::file_size(path, ec);
    if (ec) return false;
    // A size of 0 means the feed declared none, so only a positive one is compared; a mismatch
    // saves hashing the whole file.
    if (info.size > 0 && static_cast<std::uintmax_t>(info.size) != length) return false;
    if (!info.sha256 || !is_hex_digest(*info.sha256)) return false;
    const auto actual = digest::sha256_file_hex(path);
    return actual && *actual == text::ascii_lower(*info.sha256);
}

// Reads the leading digits of each dot-separated piece: "1.12.3-beta" gives 1, 12, 3. A piece
// without leading digits counts as 0, so the result is never empty.
std::vector<std::int64_t> version_numbers(std::string_view version) {
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    for (;;) {
        const auto dot = version.find('.', start);
        const auto piece = version.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        std::int64_t n = 0;
        std::size_t i = 0;
        bool overflow = false;
        for (; i < piece.size() && std::isdigit(static_cast<unsigned char>(piece[i])); ++i) {
            const int digit = piece[i] - '0';
            // Tested before multiplying, since signed overflow is undefined. With n at
            // 922337203685477580 a next digit 7 still fits and 8 doesn't; a piece that overflows
            // counts as 0.
            if (n > (INT64_MAX - digit) / 10)
                overflow = true;
            else
                n = n * 10 + digit;
        }
        numbers.push_back(overflow ? 0 : n);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return numbers;
}

// Compares numerically from the left, so 1.10 is newer than 1.9. Missing pieces count as 0, which
// makes "1.2" and "1.2.0" equal, and equal versions aren't newer.
bool is_newer(std::string_view offered, std::string_view current) {
    const auto a = version_numbers(offered), b = version_numbers(current);
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const auto x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

tl::expected<std::optional<UpdateInfo>, std::string> read_offer(const Json& reply,
                                                                std::string_view host) {
    UpdateInfo info;
    auto version = lenient::value_text(reply, "version");
    auto url = lenient::value_text(reply, "url");
    if (!version || !url) return tl::unexpected(std::string("the reply has no version or url"));
    info.version = std::move(*version);
    info.url = std::move(*url);
    info.size = lenient::arg_i64(reply, "size").value_or(0);
    info.sha256 = lenient::value_text(reply, "sha256");
    info.notes = lenient::value_text(reply, "notes");
    const bool ours = lenient::value_text(reply, "product") == "vantreldesktop";
    // The slash after the host matters: without it, a longer host name that merely begins with
    // this one would match.
    const bool from_host = info.url.starts_with("https://" + std::string(host) + "/");
    // installer_name() puts the version into a file name, where a separator could lead out of the
    // updates folder.
    const bool file_name_safe = info.version.find_first_of("\\/:") == std::string::npos;
    if (!ours || !from_host || !file_name_safe) return std::optional<UpdateInfo>();
    return std::optional<UpdateInfo>(std::move(info));
}

} // namespace vt::updater
