/*
 * Runs a child process on one data folder, kills it at a random moment and checks that everything
 * it reported as saved is still there. Each round starts the child at the step after the last one
 * reported, reads the step numbers it wrote to a pipe, then opens the stores and compares them
 * with what those steps must have left. The expected content is worked out from the step number
 * alone, so no list of past changes is kept. The one step after the last report may or may not be
 * on disk, and both are accepted. A local web server supplies the manifests for the add-on steps.
 */
#include "kill_loop.h"

#include "kill_steps.h"

#include "addons/entry.h"
#include "addons/installed.h"
#include "library/library.h"
#include "profiles/keys.h"
#include "profiles/profiles.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/fake_web.h"
#include "support/scratch.h"

#include <httplib.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <set>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program. It is passed to posix_spawn so that the
// child inherits this process's environment.
extern char** environ;

namespace vt::test::kill {

// Keeps the server type out of the header.
struct AddonPeer::Impl {
    FakeServer server;
};

// Every route is registered before the server starts, so no request can arrive while the routes
// are still being built. Each manifest has its own id and path.
AddonPeer::AddonPeer() : impl_(std::make_unique<Impl>()) {
    for (std::int64_t i = 0; i < kAddons; ++i) {
        const std::string id = "org.vantrel.kill" + std::to_string(i);
        const std::string body = R"({"id":")" + id + R"(","name":"Kill )" + std::to_string(i) +
                                 R"(","version":"1.0.0","types":["movie"],"resources":["stream"],)"
                                 R"("catalogs":[]})";
        // The handler captures body by value, because it runs long after this pass of the loop has
        // ended.
        impl_->server.routes().Get("/a" + std::to_string(i) + "/manifest.json",
                                   [body](const httplib::Request&, httplib::Response& res) {
                                       res.set_content(body, "application/json");
                                   });
    }
    impl_->server.start();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
AddonPeer::~AddonPeer() = default;

std::string AddonPeer::base() const {
    return impl_->server.base();
}

namespace {

// Reads what the child wrote on the pipe so far; its last complete line is the last step saved.
std::int64_t last_step(const std::string& text, std::int64_t fallback) {
    // Text after the last newline is ignored: "12\n13\n1" gives 13. With no complete line the
    // fallback stands, so a child killed before its first report doesn't move the count.
    std::int64_t last = fallback;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        last = std::stoll(text.substr(start, nl - start));
    return last;
}

// Reads until end of file, which comes only when every write end of the pipe is closed. An
// interrupted read is tried again; another error ends the loop with what was read so far.
std::string drain(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Looks at the raw files before any store is opened on them. A missing file is a fault only once a
// step that writes it was reported: step 1 saves progress to the records, step 2 sets ambient
// preferences.
void check_store_files(const fs::path& data, std::int64_t done, std::vector<std::string>& out) {
    std::error_code ec;
    // With the error code, a folder that can't be opened gives an empty walk instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(data, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".bad-") != std::string::npos)
            out.push_back("a store was set aside: " + name);
    }
    const fs::path records = data / "records.json";
    if (auto bytes = save::read_file(records)) {
        if (auto file = store::read_store_file(*bytes); !file)
            out.push_back("records.json does not read: " + file.error());
    } else if (done >= 1) {
        out.push_back("records.json is missing after a completed save");
    }
    if (auto bytes = save::read_file(data / "prefs.json")) {
        if (auto prefs = store::read_prefs(*bytes); !prefs)
            out.push_back("prefs.json does not read: " + prefs.error());
    } else if (done >= 2) {
        out.push_back("prefs.json is missing after a completed save");
    }
}

} // namespace

// Steps repeat in fives: 1, 6, 11 save progress, 2, 7, 12 set ambient, 4, 9, 14 add a profile or
// an add-on, and 5, 10, 15 add a title. The loops below rely on that pattern, so a change to the
// child's steps must be matched here.
std::vector<std::string> check_folder(const fs::path& data, std::int64_t done) {
    std::vector<std::string> out;
    check_store_files(data, done, out);
    // File faults end the check here, since the content checks would only report the same damage
    // again as lost entries.
    if (!out.empty()) return out;

    const std::int64_t maybe = done + 1; // may or may not have reached the disk
    auto prefs = store::load_prefs(data / "prefs.json");
    auto records = store::open(data / "records.json");

    // The library: every title added and not yet removed, no other.
    std::map<std::string, std::string> shown;
    for (const auto& item : library::library(*records, "default"))
        shown[item.id] = item.name;
    // Runs up to maybe, not done, so that a title whose add was cut off is also taken out of
    // shown. With done at 9, title 10 may be present or absent.
    for (std::int64_t j = 5; j <= maybe; j += 5) {
        const std::int64_t removed_at = j + kRemoveAfter;
        auto it = shown.find(title_id(j));
        // Uncertain covers both ends of a title's life: its add or its removal is the unreported
        // step. Its name must be right even then.
        const bool uncertain = j == maybe || removed_at == maybe;
        const bool wanted = j <= done && removed_at > done;
        if (it != shown.end()) {
            if (it->second != title_name(j))
                out.push_back(fmt::format("{} is named {:?}", title_id(j), it->second));
            if (!wanted && !uncertain)
                out.push_back(fmt::format("{} is listed after its removal at step {}", title_id(j),
                                          removed_at));
            // Titles accounted for are taken out, so whatever remains after the loop was never
            // added.
            shown.erase(it);
        } else if (wanted && !uncertain) {
            out.push_back(fmt::format("{} (added at step {}) is lost", title_id(j), j));
        }
    }
    for (const auto& [id, name] : shown)
        out.push_back("the library lists a title never added: " + id);

    // Progress: every save reported done, with its own position.
    for (std::int64_t j = 1; j <= done; j += 5) {
        auto value = store::get(*records, profiles::progress_key("default", title_id(j - 1)));
        // A missing or malformed record becomes null, which never equals a number, so it is
        // reported as "null" instead of throwing.
        const auto position =
            value && value->is_object() ? value->value("position", Json()) : Json();
        if (position != Json(j))
            out.push_back(fmt::format("progress of step {} reads {}", j, position.dump()));
    }

    // Preferences: the last ambient change reported done, or the one after it.
    std::int64_t last_ambient = 0;
    // Ends on the newest reported ambient step: done at 13 gives 12. Zero means none was reported
    // yet, and ambient_of then answers with the defaults, enabled and 5 minutes.
    for (std::int64_t j = 2; j <= done; j += 5)
        last_ambient = j;
    const auto ambient = prefs->read(
        [](const store::PrefsData& d) { return std::pair(d.ambient_enabled, d.ambient_timeout); });
    auto ambient_of = [](std::int64_t j) {
        return j == 0 ? std::pair(true, 5) : std::pair(j % 2 == 0, ambient_minutes(j));
    };
    // Each ambient step replaces the one before, so only the newest value can be checked. The
    // following step's value is accepted only if that step is an ambient one: with done at 6, the
    // values of step 2 and of step 7 both pass.
    if (ambient != ambient_of(last_ambient) &&
        !(kind_of(maybe) == Kind::AmbientSet && ambient == ambient_of(maybe)))
        out.push_back(fmt::format("ambient reads ({}, {}), saved at step {} as ({}, {})",
                                  ambient.first, ambient.second, last_ambient,
                                  ambient_of(last_ambient).first, ambient_of(last_ambient).second));

    // Profiles and add-ons: every one added stays.
    std::set<std::string> names;
    // A cut-off step is made again in the next round and may add the same profile name twice. A
    // set of names is indifferent to that.
    for (const auto& p : profiles::profiles(*records))
        names.insert(p.name);
    std::set<std::string> urls;
    for (const auto& entry : addons::installed(*records, "default"))
        urls.insert(addons::transport_url(entry));
    for (std::int64_t j = 4; j <= done; j += 5) {
        if (kind_of(j) == Kind::ProfileAdd && !names.count(profile_name(j)))
            out.push_back(fmt::format("profile {} (step {}) is lost", profile_name(j), j));
        // Only the end of the address is compared, so the check needs no knowledge of the server's
        // base.
        if (kind_of(j) == Kind::AddonInstall &&
            std::none_of(urls.begin(), urls.end(),
                         [&](const std::string& u) { return u.ends_with(addon_path(j)); }))
            out.push_back(fmt::format("the add-on installed at step {} is lost", j));
    }
    return out;
}

Round Loop::round() {
    Round r;
    r.done = done;
    int pipe_fds[2];
    // Close-on-exec keeps the child from inheriting the pipe's own descriptors. The copy made as
    // descriptor 3 below doesn't carry that flag and stays open for its reports.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        r.problems.push_back("no pipe for the child");
        return r;
    }
    // The log lies beside the data folder, not in it, so it never mixes with the store files. It
    // is emptied at each start.
    const fs::path log = data.parent_path() / "child.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string first = std::to_string(done + 1);
    std::vector<std::string> args{child.string(), data.string(), first, peer};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until the spawn.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, child.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        r.problems.push_back("the child did not start");
        return r;
    }
    std::uniform_int_distribution<int> delay(0, max_delay_ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only death by SIGKILL counts as a proper round. A child that exits, or dies from another
    // signal, has failed by itself.
    r.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // Draining after the wait gets every report: the child is gone and the parent's write end is
    // closed, so the read reaches end of file.
    r.done = last_step(drain(pipe_fds[0]), done);
    ::close(pipe_fds[0]);
    // This return leaves the loop's own done as it was; only the returned round carries the steps
    // reported.
    if (!r.killed) {
        r.child_log = slurp(log);
        r.problems.push_back("the child ended by itself: " + r.child_log);
        return r;
    }
    // Five rounds in a row without a finished step mean the child is killed too early to get
    // anywhere. The longest delay is then doubled, up to 4000 ms: 300 becomes 600.
    idle_rounds = r.done > done ? 0 : idle_rounds + 1;
    if (idle_rounds >= 5) {
        max_delay_ms = std::min(max_delay_ms * 2, 4000);
        idle_rounds = 0;
    }
    done = r.done;
    r.problems = check_folder(data, done);
    return r;
}

} // namespace vt::test::kill
