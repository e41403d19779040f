// The updater: asks the update feed whether a newer build exists, downloads and verifies its
// installer into the "updates" cache folder, reports every step as the state event "update",
// and hands the verified installer to the platform when the user asks for it.
#pragma once

#include "http/client.h"
#include "runtime/async.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vt::dispatch {
class CommandTable;
}

namespace vt::updater {

struct UpdateInfo {
    std::string version;
    std::string url;
    std::int64_t size = 0;
    std::optional<std::string> sha256;
    std::optional<std::string> notes;
};

struct UpdateState {
    bool checking = false;
    std::optional<UpdateInfo> available;
    std::optional<double> progress; // only while a download runs
    bool ready = false;
    bool installing = false;
    std::optional<std::string> error;
    std::int64_t last_checked = 0;
    std::string current_version;
};

Json write_update_info(const UpdateInfo& info);
Json write_update_state(const UpdateState& state);

inline constexpr std::string_view check_failed_text = "Couldn't check for updates.";
inline constexpr std::string_view download_failed_text =
    "The update didn't download. It'll try again later.";
inline constexpr std::string_view unverifiable_text =
    "The update has no checksum, so it can't be verified and wasn't downloaded.";
inline constexpr std::string_view other_system_text =
    "This update is for Windows and can't be installed on this system.";

// What the updater uses of the outside; the defaults are the real ones.
struct Options {
    std::string service; // the update service's base address; its host is used over https
    http::Settings client = http::transfer_settings();
    std::function<void(Json)> post;                       // the "update" state
    std::string installer_program = "xdg-open";           // opens a verified installer
    std::function<std::int64_t()> now;                    // ms since 1970
    async::Duration period = std::chrono::seconds(21600); // after each check ends
    std::size_t block = 64 * 1024;                        // bytes written to disk at once
};
Options default_options();

// Shared by the schedule task, the command tasks and the application record.
class Updater {
  public:
    Updater(std::filesystem::path folder, std::string current_version, Options options);

    const std::filesystem::path& folder() const { return folder_; }
    const Options& options() const { return options_; }
    const http::Client& client() const { return client_; }
    UpdateState state() const;

    // Changes the state under the lock, then posts a copy (outside the lock).
    template <class F> void change(F&& f) {
        UpdateState copy;
        {
            std::lock_guard lock(mutex_);
            f(state_);
            copy = state_;
        }
        publish(copy);
    }
    // Step 1 of a check: claims the updater unless a check, a download or an install runs.
    bool begin_check();
    // The mark that a check with an offer still runs until it posted its download start.
    void set_holding(bool holding);

  private:
    void publish(const UpdateState& copy) const;

    std::filesystem::path folder_;
    Options options_;
    http::Client client_;
    mutable std::mutex mutex_;
    UpdateState state_;    // under mutex_
    bool holding_ = false; // under mutex_
};

std::shared_ptr<Updater> create(std::filesystem::path folder, std::string current_version,
                                Options options);
std::shared_ptr<Updater> create(std::filesystem::path folder, std::string current_version);

awaitable<void> check(std::shared_ptr<Updater> updater);
awaitable<void> check_periodically(std::shared_ptr<Updater> updater);
awaitable<void> check_once(std::shared_ptr<Updater> updater);
void handle_check(std::shared_ptr<Updater> updater);
tl::expected<void, std::string> handle_install(const std::shared_ptr<Updater>& updater);

void clear_updates_folder(const Updater& updater);
std::filesystem::path installer_name(const Updater& updater, const UpdateInfo& info);
// An installer for Windows (".msi", ".exe"), which this system can't run.
bool for_windows(const std::filesystem::path& installer);
bool verify_installer(const std::filesystem::path& path, const UpdateInfo& info);
std::vector<std::int64_t> version_numbers(std::string_view version);
bool is_newer(std::string_view offered, std::string_view current);

// The feed's answer read into an offer: nothing for a reply that is not an offer for this
// program from the update service's host; a failure for a reply without version or url.
tl::expected<std::optional<UpdateInfo>, std::string> read_offer(const Json& reply,
                                                                std::string_view host);

// What the updater's commands work on: the updater, or none when the core has none.
struct Services {
    std::shared_ptr<Updater> updater;
};

// "update.check" and "update.install".
void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::updater
