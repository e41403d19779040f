// One check of the update feed, the download of the offered installer and its start.
//
// File work runs on the blocking pool: the HTTP thread only hands a download's bytes over, and
// its blocks are written there one at a time, in arrival order.
#include "updater/updater.h"

#include "http/endpoints.h"
#include "platform/installer.h"

#include <condition_variable>
#include <cstdio>
#include <deque>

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

// One download: the HTTP thread hands each arrived chunk over (size checks only, no file work),
// and full blocks are written in arrival order by one writer at a time on the blocking pool.
class Download : public std::enable_shared_from_this<Download> {
  public:
    Download(std::shared_ptr<Updater> updater, std::int64_t size, std::FILE* file)
        : updater_(std::move(updater)), size_(size), file_(file) {}

    // HTTP thread: the final answer's head.
    bool head(std::uint16_t status, std::int64_t length) {
        if (status < 200 || status > 299) return false;
        const std::int64_t total = length > 0 ? length : size_;
        limit_ = total > 0 ? total : max_unsized_download;
        if (size_ > 0) limit_ = std::min(limit_, size_);
        std::lock_guard lock(m_);
        total_ = total;
        return true;
    }

    // HTTP thread: one chunk of the body; false stops the transfer.
    bool chunk(std::string_view data) {
        handed_ += static_cast<std::int64_t>(data.size());
        if (handed_ > limit_) return false; // grew past what was declared
        const std::size_t block = updater_->options().block;
        pending_.append(data);
        if (pending_.size() < block) return true;
        std::size_t done = 0;
        std::lock_guard lock(m_);
        if (failed_) return false;
        for (; pending_.size() - done >= block; done += block)
            queue_.push_back(pending_.substr(done, block));
        pending_.erase(0, done);
        if (!writing_) {
            writing_ = true;
            async::post_blocking([self = shared_from_this()] { self->drain(); });
        }
        return true;
    }

    // Blocking pool, once the transfer has ended: the queued blocks and the last short one
    // written, then the file closed; false when anything failed.
    bool finish() {
        bool ok;
        {
            std::unique_lock lock(m_);
            idle_.wait(lock, [this] { return !writing_; });
            ok = !failed_;
        }
        ok = ok && (pending_.empty() || write_block(pending_));
        ok = std::fflush(file_) == 0 && ok;
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        return ok;
    }

  private:
    // The one writer: takes blocks until the queue is empty or a write failed.
    void drain() {
        for (;;) {
            std::string block;
            {
                std::lock_guard lock(m_);
                if (queue_.empty() || failed_) {
                    queue_.clear();
                    writing_ = false;
                    idle_.notify_all();
                    return;
                }
                block = std::move(queue_.front());
                queue_.pop_front();
            }
            if (!write_block(block)) {
                std::lock_guard lock(m_);
                failed_ = true;
            }
        }
    }

    // Writer side: one block to the file, and progress once more than 512 KiB came since the
    // last report.
    bool write_block(std::string_view block) {
        if (std::fwrite(block.data(), 1, block.size(), file_) != block.size()) return false;
        received_ += static_cast<std::int64_t>(block.size());
        std::int64_t total;
        {
            std::lock_guard lock(m_);
            total = total_;
        }
        if (total > 0 && received_ - last_reported_ > 524288) {
            last_reported_ = received_;
            const double fraction = std::clamp(double(received_) / double(total), 0.0, 1.0);
            updater_->change([fraction](UpdateState& s) { s.progress = fraction; });
        }
        return true;
    }

    const std::shared_ptr<Updater> updater_;
    const std::int64_t size_; // the offer's
    // HTTP thread only.
    std::int64_t limit_ = 0; // bytes the download may reach
    std::int64_t handed_ = 0;
    std::string pending_; // less than a block; finish() writes it once the HTTP side is done
    // Under m_.
    std::mutex m_;
    std::condition_variable idle_;
    std::deque<std::string> queue_;
    bool writing_ = false; // a drain runs or is posted
    bool failed_ = false;
    std::int64_t total_ = 0; // for progress; 0 when unknown
    // The writer's: drain() while writing_, finish() after it.
    std::FILE* file_;
    std::int64_t received_ = 0;
    std::int64_t last_reported_ = 0;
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
    std::FILE* file = co_await open_part(u->folder(), part);
    if (!file) co_return false;
    auto d = std::make_shared<Download>(u, offer.size, file);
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
    if (for_windows(path)) {
        // Nothing here could ever run it: say so now instead of downloading it at every start.
        co_await clear_folder(u);
        u->change([](UpdateState& s) {
            s.ready = false;
            s.error = std::string(other_system_text);
        });
        u->set_holding(false);
        co_return;
    }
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
    if (for_windows(path)) {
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
