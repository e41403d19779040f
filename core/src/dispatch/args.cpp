/*
 * Reads and checks the arguments of a command, giving either a typed value or a failure text to
 * answer with. required_text supplies the "missing" sentence that provider_arg passes on, and
 * arg_source takes its headers from arg_headers.
 */
#include "dispatch/args.h"

#include "runtime/wall_clock.h"

#include <array>
#include <chrono>

namespace vt::dispatch {
namespace {

// The order must match the Provider enumerators, since service_from_id casts the index found:
// "torbox" at index 2 becomes Provider::TorBox.
constexpr std::array<std::string_view, 5> provider_ids = {"realdebrid", "alldebrid", "torbox",
                                                          "premiumize", "debridlink"};

} // namespace

tl::expected<std::string, std::string> required_text(const Json& args, std::string_view key) {
    if (auto text = lenient::value_text(args, key)) return std::move(*text);
    return tl::unexpected("missing " + std::string(key));
}

Headers arg_headers(const Json& args) {
    const Json* headers = lenient::member(args, "headers");
    // Missing headers give an empty map rather than a failure.
    return headers ? lenient::text_members(*headers) : Headers();
}

std::optional<Source> arg_source(const Json& args) {
    auto url = lenient::value_text(args, "url");
    if (!url) return std::nullopt;
    return Source{std::move(*url), arg_headers(args)};
}

std::optional<Provider> service_from_id(std::string_view id) {
    for (std::size_t i = 0; i < provider_ids.size(); ++i)
        if (provider_ids[i] == id) return static_cast<Provider>(i);
    return std::nullopt;
}

tl::expected<Provider, std::string> provider_arg(const Json& args) {
    auto id = required_text(args, "provider");
    // The missing-argument failure is passed on unchanged, so it stays distinct from an id that
    // matches no service.
    if (!id) return tl::unexpected(std::move(id.error()));
    if (auto provider = service_from_id(*id)) return *provider;
    return tl::unexpected(std::string("unknown service"));
}

tl::expected<MetaArg, std::string> meta_arg(const Json& args, std::string_view key) {
    const Json* value = lenient::member(args, key);
    if (!value) return tl::unexpected("missing " + std::string(key));
    auto id = lenient::value_text(*value, "id");
    if (!id) return tl::unexpected(std::string("meta without id"));
    // A missing name becomes an empty text, as only the id is required. The value is copied whole,
    // so the result doesn't depend on args staying alive.
    return MetaArg{std::move(*id), lenient::value_text(*value, "name").value_or(""), *value};
}

std::int64_t now_ms() {
    return wall_ms();
}

} // namespace vt::dispatch
