// A command row's arguments, declared beside its name: each with its name, its reader and either
// "required" or the value it takes when absent. Dispatch reads them once, in the order declared,
// before the handler runs; the first that fails refuses the request with its sentence ("missing
// <name>" for a required one that is absent), so a handler only takes what it was given.
#pragma once

#include "dispatch/args.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vt::dispatch {

using ArgValue = std::variant<std::string, std::int64_t, bool, MetaArg, Provider, Json>;

// The value under key: nothing when it is absent, or the sentence that refuses it.
using ArgReader = tl::expected<std::optional<ArgValue>, std::string> (*)(const Json& args,
                                                                         std::string_view key);

struct Arg {
    std::string_view name;
    ArgReader read = nullptr;
    std::optional<ArgValue> absent; // none: required
};

// The declarations, each with the lenient reader that command arguments always had.
namespace arg {
// value_text.
Arg text(std::string_view name);
Arg text(std::string_view name, std::string absent);
// arg_i64.
Arg integer(std::string_view name);
Arg integer(std::string_view name, std::int64_t absent);
// value_bool.
Arg flag(std::string_view name, bool absent);
// A title object with its id ("meta without id"), see meta_arg.
Arg meta(std::string_view name);
// "provider", a service id ("unknown service"), see provider_arg.
Arg provider();
// The member as it is, of any kind (null counts as present).
Arg value(std::string_view name);
} // namespace arg

// What a row's declared arguments read. Asking for a name the row didn't declare, or as another
// kind, is a programming error (it throws, and the request answers "Something went wrong.").
class Args {
  public:
    const std::string& text(std::string_view name) const;
    std::string take_text(std::string_view name);
    std::int64_t integer(std::string_view name) const;
    bool flag(std::string_view name) const;
    const MetaArg& meta(std::string_view name) const;
    MetaArg take_meta(std::string_view name);
    Provider provider() const;
    const Json& value(std::string_view name) const;

    // Reads every declared argument of args in order: the values, or the first failure.
    static tl::expected<Args, std::string> read(std::span<const Arg> spec, const Json& args);

  private:
    ArgValue& at(std::string_view name);
    const ArgValue& at(std::string_view name) const;

    std::vector<std::pair<std::string_view, ArgValue>> values_;
};

} // namespace vt::dispatch
