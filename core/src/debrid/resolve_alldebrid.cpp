// AllDebrid: upload the magnet, give up at once unless it is ready (deleting it again), then
// unlock the chosen file's link, polling a delayed link for up to 15 seconds.
#include "debrid/resolve_steps.h"
#include "debrid/step_requests.h"
#include "runtime/lenient.h"

namespace vt::debrid {
namespace {

using namespace std::chrono_literals;
using link_steps::body;
using link_steps::object_at;
using link_steps::text;

constexpr Provider ad = Provider::AllDebrid;
constexpr const char* not_added = "AllDebrid couldn't add this torrent.";

// Gives a reference into the reply, so the reply must outlive it. When there is no first magnet it
// points at one shared null value, which lets callers look up members without a check of their
// own.
const Json& first_magnet(const Json& reply) {
    static const Json null;
    const Json* magnets = lenient::member(object_at(reply, "data"), "magnets");
    if (!magnets || !magnets->is_array() || magnets->empty()) return null;
    return (*magnets)[0];
}

// A delayed link, asked for every 1.5 seconds, at most ten times; none when it never came.
awaitable<std::optional<std::optional<std::string>>> poll_delayed(std::shared_ptr<DebridResolver> c,
                                                                  std::string token,
                                                                  std::string delayed,
                                                                  async::CancelToken cancel) {
    // The two layers of the result differ: an empty outer one means a wait or request broke off,
    // which unlock reports as NoAnswer, while an empty inner one means the service replied but
    // gave no link. The pause comes before each request, so the first goes out after 1.5 seconds
    // and the tenth after 15 seconds of pauses.
    for (int i = 0; i < 10; ++i) {
        if (!co_await async::sleep_for(1500ms, cancel)) co_return std::nullopt;
        auto request = link_steps::form(*c, ad, "/v4/link/delayed", {{"id", delayed}}, token);
        auto reply = co_await link_steps::send(std::move(request), cancel);
        if (!reply) co_return std::nullopt;
        const Json& data = object_at(body(*reply), "data");
        // The member is looked up first, so data["status"] is read only where it exists.
        if (lenient::member(data, "status") && data["status"].is_number_integer() &&
            data["status"].get<std::int64_t>() == 2)
            co_return text(data, "link");
    }
    // The typed empty value fills the outer layer and leaves the inner one empty; std::nullopt
    // here would read as a lost reply.
    co_return std::optional<std::string>();
}

// Asks for the direct link of the chosen file, whose key is the service's own link. The reply
// holds either the link or a delayed id, which is handed to poll_delayed.
awaitable<ServiceOutcome> unlock(std::shared_ptr<DebridResolver> c, std::string token,
                                 DebridFile chosen, async::CancelToken cancel) {
    auto request = link_steps::form(*c, ad, "/v4/link/unlock", {{"link", chosen.key}}, token);
    auto reply = co_await link_steps::send(std::move(request), cancel);
    if (!reply) co_return NoAnswer{};
    if (auto error = alldebrid_error(*reply)) co_return StepFailed{std::move(*error)};
    // The file name and size below come from this first reply, even when the link itself comes
    // from polling.
    const Json data = object_at(body(*reply), "data");
    auto url = text(data, "link");
    if (!url) {
        if (const Json* delayed = lenient::member(data, "delayed");
            delayed && delayed->is_string()) {
            auto polled = co_await poll_delayed(c, token, delayed->get<std::string>(), cancel);
            if (!polled) co_return NoAnswer{};
            url = std::move(*polled);
        }
    }
    if (!url) co_return StepFailed{"AllDebrid didn't give a link."};
    co_return link_steps::link_for(ad, std::move(*url), chosen, text(data, "filename"),
                                   lenient::arg_i64(data, "filesize"));
}

} // namespace

// Runs upload, listing and unlock in order, as each needs what the one before gave: the magnet's
// id, then the file's link. A lost reply ends as NoAnswer, a refusal as StepFailed.
awaitable<ServiceOutcome> resolve_alldebrid(std::shared_ptr<DebridResolver> context,
                                            std::string token, FileHint hint,
                                            async::CancelToken cancel) {
    auto upload =
        link_steps::form(*context, ad, "/v4/magnet/upload", {{"magnets[]", hint.magnet}}, token);
    auto reply = co_await link_steps::send(std::move(upload), cancel);
    if (!reply) co_return NoAnswer{};
    if (auto error = alldebrid_error(*reply)) co_return StepFailed{std::move(*error)};
    const Json magnet = first_magnet(body(*reply));
    // The check above covers the reply as a whole; this one covers an error set on the single
    // magnet inside it. An error of null counts as none.
    if (const Json* error = lenient::member(magnet, "error"); error && !error->is_null())
        co_return StepFailed{text(object_at(magnet, "error"), "message").value_or(not_added)};
    const Json* id_value = lenient::member(magnet, "id");
    // The id must be a whole number. It is turned into text because the delete and files forms
    // both take it so.
    if (!id_value || !id_value->is_number_integer()) co_return StepFailed{not_added};
    const std::string id = std::to_string(id_value->get<std::int64_t>());

    // Anything but a clear true counts as not ready, including a missing member. The removal is
    // sent without the caller's cancel token, and its result doesn't change the outcome.
    if (lenient::value_bool(magnet, "ready") != true) {
        auto removal = link_steps::form(*context, ad, "/v4/magnet/delete", {{"id", id}}, token);
        co_await link_steps::clean_up(std::move(removal));
        co_return NotCached{};
    }

    auto listing = link_steps::form(*context, ad, "/v4/magnet/files", {{"id[]", id}}, token);
    auto files = co_await link_steps::send(std::move(listing), cancel);
    if (!files) co_return NoAnswer{};
    if (auto error = alldebrid_error(*files)) co_return StepFailed{std::move(*error)};
    const Json* tree = lenient::member(first_magnet(body(*files)), "files");
    // A missing tree becomes a null value, so choose_file still runs and its empty result gives
    // the no-video sentence.
    auto chosen = choose_file(alldebrid_files(tree ? *tree : Json()), hint.file);
    if (!chosen) co_return StepFailed{link_steps::no_video};
    co_return co_await unlock(context, token, std::move(*chosen), cancel);
}

} // namespace vt::debrid
