// One check of the update feed, the download of the offered installer and its start.
//
// File work runs on the blocking pool, except the writes of downloaded blocks, which run on the
// HTTP thread inside the transfer's sink (one short write per block, in arrival order).
#include "updater/updater.h"

#include "http/endpoints.h"
#include "platform/installer.h"

#include <cstdio>

namespace vt::updater {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view feed_path = "/Updates/vantreldesktop/latest.php";
// A download whose size nobody declared still stops here instead of filling the disk.
constexpr std::int64_t max_unsized_download = std::int64_t(4) << 30;

std::string service_host(const Updater& u) {
    return endpoints::host_of(u.options().service);
}

// The offer of the feed, nothing when there is none, or a failure of the check.
awaitable<tl::expected<std::optional<UpdateInfo>, std::string>>
fetch_offer(std::shared_ptr<Updater> u) {
    const std::string host = service_host(*u);
    auto request = u->client().get("https://" + host + std::string(feed_path));
    request.header("Cache-Control", "no-cache");
    auto reply = co_await http::send(std::move(request));
    if (!reply) co_return tl::unexpected(reply.error().text);
    if (reply->status == 404) co_return std::optional<UpdateInfo>();
    if (reply->status < 200 || reply->status > 299)
        co_return tl::unexpected(std::string("the feed answered with another status"));
    std::string_view text = reply->text;
    while (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    auto value = http::parse_json(text);
    if (!value) co_return tl::unexpected(value.error());
    co_return read_offer(*value, host);
}

// What the sink of one download shares with the task that runs it.
struct Download {
    std::shared_ptr<Updater> updater;
    std::FILE* file = nullptr;
    std::string pending;
    std::int64_t limit = 0; // bytes the download may reach
    std::int64_t total = 0; // for progress; 0 when unknown
    std::int64_t size = 0;  // the offer's
    std::int64_t received = 0;
    std::int64_t last_reported = 0;
    bool failed = false;

    bool head(std::uint16_t status, std::int64_t length) {
        if (status < 200 || status > 299) return false;
        total = length > 0 ? length : size;
        limit = total > 0 ? total : max_unsized_download;
        if (size > 0) limit = std::min(limit, size);
        return true;
    }

    bool write_block(std::string_view block) {
        if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) return false;
        received += static_cast<std::int64_t>(block.size());
        if (total > 0 && received - last_reported > 524288) {
            last_reported = received;
            const double fraction = std::clamp(double(received) / double(total), 0.0, 1.0);
            updater->change([fraction](UpdateState& s) { s.progress = fraction; });
        }
        return true;
    }

    bool chunk(std::string_view data) {
        if (received + std::int64_t(pending.size() + data.size()) > limit)
            return false; // grew past what was declared
        const std::size_t block = updater->options().block;
        pending.append(data);
        std::size_t done = 0;
        for (; pending.size() - done >= block; done += block)
            if (!write_block(std::string_view(pending).substr(done, block))) return false;
        pending.erase(0, done);
        return true;
    }

    // The last short block, then the file closed; false when anything failed.
    bool finish() {
        bool ok = pending.empty() || write_block(pending);
        ok = std::fflush(file) == 0 && ok;
        ok = std::fclose(file) == 0 && ok;
        file = nullptr;
        return ok;
    }
};

// File work on the blocking pool. These build their lambdas outside any coroutine: GCC 12
// mishandles lambda temporaries inside a co_await expression.
awaitable<void> clear_folder(std::shared_ptr<Updater> u) {
    return async::run_blocking([u = std::move(u)] { clear_updates_folder(*u); });
}

awaitable<bool> installer_present(fs::path path, UpdateInfo offer) {
    return async::run_blocking([path = std::move(path), offer = std::move(offer)] {
        std::error_code ec;
        return fs::exists(path, ec) && verify_installer(path, offer);
    });
}

awaitable<std::FILE*> open_part(fs::path folder, fs::path part) {
    return async::run_blocking([folder = std::move(folder), part = std::move(part)] {
        std::error_code ec;
        fs::create_directories(folder, ec);
        return std::fopen(part.c_str(), "wb");
    });
}

// Closes the file, verifies it and renames it to the installer's name.
awaitable<bool> finish_download(std::shared_ptr<Download> d, bool streamed, fs::path part,
                                fs::path path, UpdateInfo offer) {
    return async::run_blocking([d = std::move(d), streamed, part = std::move(part),
                                path = std::move(path), offer = std::move(offer)] {
        const bool closed = d->finish();
        if (!streamed || !closed || !verify_installer(part, offer)) return false;
        std::error_code ec;
        fs::rename(part, path, ec);
        return !ec;
    });
}

awaitable<bool> download_installer(std::shared_ptr<Updater> u, UpdateInfo offer, fs::path path) {
    const fs::path part = fs::path(path).replace_extension("part");
    auto d = std::make_shared<Download>();
    d->updater = u;
    d->size = offer.size;
    d->file = co_await open_part(u->folder(), part);
    if (!d->file) co_return false;
    http::Sink sink{
        [d](std::uint16_t status, std::int64_t length) { return d->head(status, length); },
        [d](std::string_view data) { return d->chunk(data); }};
    http::Request request = u->client().get(offer.url);
    const auto streamed = co_await http::stream(std::move(request), std::move(sink));
    co_return co_await finish_download(d, streamed.has_value(), part, path, offer);
}

// Steps after a check found an offer: reuse a verified installer, or download it.
awaitable<void> fetch_installer(std::shared_ptr<Updater> u, UpdateInfo offer) {
    const fs::path path = installer_name(*u, offer);
    if (!offer.sha256) {
        u->set_holding(false);
        u->change([](UpdateState& s) { s.error = std::string(unverifiable_text); });
        co_return;
    }
    const bool present = co_await installer_present(path, offer);
    if (present) {
        u->change([](UpdateState& s) {
            s.ready = true;
            s.progress.reset();
        });
        u->set_holding(false);
        co_return;
    }
    co_await clear_folder(u);
    u->change([](UpdateState& s) {
        s.progress = 0.0;
        s.ready = false;
        s.error.reset();
    });
    u->set_holding(false);
    const bool ok = co_await download_installer(u, offer, path);
    if (!ok) co_await clear_folder(u);
    u->change([ok](UpdateState& s) {
        s.progress.reset();
        s.ready = ok;
        if (!ok) s.error = std::string(download_failed_text);
    });
}

} // namespace

awaitable<void> check(std::shared_ptr<Updater> u) {
    if (!u->begin_check()) co_return;
    auto offer = co_await fetch_offer(u);
    const auto now = u->options().now();
    if (!offer) {
        u->change([now](UpdateState& s) {
            s.checking = false;
            s.error = std::string(check_failed_text);
            s.last_checked = now;
        });
        co_return;
    }
    std::optional<UpdateInfo> kept = *offer;
    const std::string current = u->state().current_version;
    if (kept && !is_newer(kept->version, current)) kept.reset();
    if (kept) u->set_holding(true); // before checking goes false, so no other check slips in
    u->change([&kept, now](UpdateState& s) {
        s.checking = false;
        s.available = kept;
        s.last_checked = now;
        s.ready = s.ready && kept.has_value();
    });
    if (!kept) {
        co_await clear_folder(u);
        co_return;
    }
    co_await fetch_installer(u, std::move(*kept));
}

awaitable<void> check_once(std::shared_ptr<Updater> u) {
    co_await check(std::move(u));
}

awaitable<void> check_periodically(std::shared_ptr<Updater> u) {
    for (;;) {
        co_await check(u);
        co_await async::sleep_for(u->options().period);
    }
}

void handle_check(std::shared_ptr<Updater> u) {
    async::spawn([u](async::CancelToken) { return check_once(u); });
}

tl::expected<void, std::string> handle_install(const std::shared_ptr<Updater>& u) {
    const UpdateState s = u->state();
    if (!s.available) return tl::unexpected(std::string("No update"));
    const fs::path path = installer_name(*u, *s.available);
    std::error_code ec;
    if (!s.ready || !fs::exists(path, ec))
        return tl::unexpected(std::string("The update isn't downloaded yet."));
    const auto extension = path.extension().string();
    if (extension == ".msi" || extension == ".exe") {
        u->change([](UpdateState& st) { st.error = std::string(other_system_text); });
        return tl::unexpected(std::string(other_system_text));
    }
    u->change([](UpdateState& st) {
        st.installing = true;
        st.error.reset();
    });
    const std::string failure =
        platform::start_installer(path.string(), u->options().installer_program);
    if (failure.empty()) return {};
    const std::string text = "Couldn't start the install: " + failure;
    u->change([text](UpdateState& st) {
        st.installing = false;
        st.error = text;
    });
    return tl::unexpected(text);
}

} // namespace vt::updater
