/*
 * Turns a request's JSON arguments into typed values according to a row's declarations. The
 * functions in arg pair a name with a reader and an optional default; Args::read runs those
 * readers in order and stores the results, and the typed getters hand them out by name. A reader
 * has three answers: a value, nothing, or a refusal. What nothing means is decided in Args::read
 * alone, by whether the declaration has a default.
 */
#include "dispatch/row_args.h"

#include "runtime/lenient.h"

#include <stdexcept>

namespace vt::dispatch {
namespace {

using Read = tl::expected<std::optional<ArgValue>, std::string>;

Read read_text(const Json& args, std::string_view key) {
    if (auto text = lenient::value_text(args, key)) return ArgValue(std::move(*text));
    return std::nullopt;
}

Read read_integer(const Json& args, std::string_view key) {
    if (auto n = lenient::arg_i64(args, key)) return ArgValue(*n);
    return std::nullopt;
}

Read read_flag(const Json& args, std::string_view key) {
    if (auto b = lenient::value_bool(args, key)) return ArgValue(*b);
    return std::nullopt;
}

Read read_meta(const Json& args, std::string_view key) {
    // Absence is settled before meta_arg runs, so a missing key ends as "missing" with its name,
    // and only a present one can bring meta_arg's own sentence.
    if (!lenient::member(args, key)) return std::nullopt;
    auto meta = meta_arg(args, key);
    if (!meta) return tl::unexpected(std::move(meta.error()));
    return ArgValue(std::move(*meta));
}

Read read_provider(const Json& args, std::string_view key) {
    auto id = lenient::value_text(args, key);
    if (!id) return std::nullopt;
    if (auto provider = service_from_id(*id)) return ArgValue(*provider);
    // An id that was given but matches no service is a refusal, not an absence, so it can't be
    // reported as missing.
    return tl::unexpected(std::string("unknown service"));
}

Read read_value(const Json& args, std::string_view key) {
    if (const Json* v = lenient::member(args, key)) return ArgValue(*v);
    return std::nullopt;
}

// The kind must match exactly: an argument declared with integer can't be read with flag, and
// nothing is converted.
template <class T> const T& value_as(const ArgValue& value, std::string_view name) {
    if (const T* v = std::get_if<T>(&value)) return *v;
    throw std::logic_error("argument " + std::string(name) + " read as another kind");
}

} // namespace

namespace arg {

// The name is kept as a view, here and later in Args, so it must outlive the table; a string
// literal does.
Arg text(std::string_view name) {
    return {name, read_text, std::nullopt};
}

Arg text(std::string_view name, std::string absent) {
    return {name, read_text, ArgValue(std::move(absent))};
}

Arg integer(std::string_view name) {
    return {name, read_integer, std::nullopt};
}

Arg integer(std::string_view name, std::int64_t absent) {
    return {name, read_integer, ArgValue(absent)};
}

Arg flag(std::string_view name, bool absent) {
    return {name, read_flag, ArgValue(absent)};
}

Arg meta(std::string_view name) {
    return {name, read_meta, std::nullopt};
}

Arg provider() {
    return {"provider", read_provider, std::nullopt};
}

Arg value(std::string_view name) {
    return {name, read_value, std::nullopt};
}

} // namespace arg

// With text("id") and integer("limit", 20) declared, empty arguments are refused with "missing id"
// and limit is never read; once id is there, an absent limit becomes 20.
tl::expected<Args, std::string> Args::read(std::span<const Arg> spec, const Json& args) {
    Args out;
    out.values_.reserve(spec.size());
    for (const auto& a : spec) {
        auto value = a.read(args, a.name);
        if (!value) return tl::unexpected(std::move(value.error()));
        // value itself was checked above; this asks whether the reader found anything.
        if (*value)
            out.values_.emplace_back(a.name, std::move(**value));
        else if (a.absent)
            out.values_.emplace_back(a.name, *a.absent);
        else
            return tl::unexpected("missing " + std::string(a.name));
    }
    return out;
}

const ArgValue& Args::at(std::string_view name) const {
    for (const auto& [n, v] : values_)
        if (n == name) return v;
    throw std::logic_error("argument " + std::string(name) + " isn't declared");
}

ArgValue& Args::at(std::string_view name) {
    // as_const picks the const overload, without which this would call itself. Casting const away
    // is sound because this object isn't const here.
    return const_cast<ArgValue&>(std::as_const(*this).at(name));
}

const std::string& Args::text(std::string_view name) const {
    return value_as<std::string>(at(name), name);
}

std::string Args::take_text(std::string_view name) {
    // Moves the string out but leaves its entry in place, so take each name once: a later
    // text(name) finds the entry with unspecified contents.
    return std::move(const_cast<std::string&>(text(name)));
}

std::int64_t Args::integer(std::string_view name) const {
    return value_as<std::int64_t>(at(name), name);
}

bool Args::flag(std::string_view name) const {
    return value_as<bool>(at(name), name);
}

const MetaArg& Args::meta(std::string_view name) const {
    return value_as<MetaArg>(at(name), name);
}

MetaArg Args::take_meta(std::string_view name) {
    // Leaves a moved-from entry behind, as take_text does.
    return std::move(const_cast<MetaArg&>(meta(name)));
}

const Json& Args::value(std::string_view name) const {
    return value_as<Json>(at(name), name);
}

Provider Args::provider() const {
    // The name is fixed to match the one arg::provider declares, so a row can have only one such
    // argument.
    return value_as<Provider>(at("provider"), "provider");
}

} // namespace vt::dispatch
