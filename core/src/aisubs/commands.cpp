/*
 * Registers the subtitle transcription commands and adapts their arguments to the functions that
 * do the work. Each handler gets Services and the request, calls on the key or transcription code,
 * and returns a JSON outcome or an error. Failures from set_key and transcribe are passed on to
 * the caller.
 */
#include "aisubs/commands.h"
#include "names/aisubs.h"

#include "aisubs/key.h"
#include "aisubs/transcribe.h"
#include "dispatch/command_table.h"
#include "dispatch/key_status.h"
#include "runtime/lenient.h"

namespace vt::aisubs {
namespace {

awaitable<Outcome> status(Services s, dispatch::Request) {
    co_return dispatch::key_status(stored_key(*s.prefs));
}

awaitable<Outcome> set_key_command(Services s, dispatch::Request, dispatch::Args a) {
    auto done = co_await set_key(s, a.take_text("key"));
    if (!done) co_return tl::unexpected(std::move(done.error()));
    co_return Json(nullptr);
}

// The language is the player's "subtitleLanguage" when that is a text, else "eng".
std::string target_language(const Services& s) {
    // Asked anew for every transcription, so a changed setting applies from the next command on.
    // An unset callback gives a null JSON value, which falls through to "eng".
    const Json setting = s.subtitle_language ? s.subtitle_language() : Json();
    return setting.is_string() ? setting.get<std::string>() : std::string("eng");
}

awaitable<Outcome> transcribe_command(Services s, dispatch::Request r, dispatch::Args a) {
    auto path = a.take_text("path");
    auto language = target_language(s);
    // The context is a list, so it is read from the raw request instead of the declared text
    // arguments; without one, transcribe gets an empty list.
    const Json* given = lenient::member(r.args, "context");
    auto context = given ? lenient::string_values(*given) : std::vector<std::string>();
    co_return co_await transcribe(s, std::move(path), std::move(context), std::move(language));
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    namespace arg = dispatch::arg;
    table.add(names::cmd::aisubs_status, dispatch::with(services, status));
    // The key defaults to empty text, so a command without one still reaches set_key.
    table.add(names::cmd::aisubs_setKey, {arg::text("key", "")},
              dispatch::with(services, set_key_command));
    table.add(names::cmd::aisubs_transcribe, {arg::text("path")},
              dispatch::with(services, transcribe_command));
}

} // namespace vt::aisubs
