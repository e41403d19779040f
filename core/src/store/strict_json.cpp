#include "store/strict_json.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace vt::store {
namespace {

using DomParser = nlohmann::detail::json_sax_dom_parser<Json>;

// Wraps the DOM builder and adds the depth limit and the duplicate checks; the first refusal
// stops the parse and leaves its reason in `failure`.
class StrictSax {
  public:
    StrictSax(Json& root, const StrictRules& rules) : dom_(root, false), rules_(rules) {}

    std::string failure;

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) {
        return dom_.number_float(v, s);
    }
    bool string(Json::string_t& v) { return dom_.string(v); }
    bool binary(Json::binary_t& v) { return dom_.binary(v); }

    bool start_object(std::size_t n) {
        if (!enter()) return false;
        seen_.emplace_back();
        tracked_.push_back(tracked_level(depth_));
        return dom_.start_object(n);
    }
    bool end_object() {
        seen_.pop_back();
        tracked_.pop_back();
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) {
        if (!enter()) return false;
        return dom_.start_array(n);
    }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    bool key(Json::string_t& name) {
        if (tracked_.back()) {
            auto& seen = seen_.back();
            if (std::find(seen.begin(), seen.end(), name) != seen.end() &&
                (!rules_.refuse_duplicate || rules_.refuse_duplicate(name))) {
                failure = fmt::format("duplicate field `{}`", name);
                return false;
            }
            seen.push_back(name);
        }
        return dom_.key(name);
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        if (failure.empty()) failure = e.what();
        return false;
    }

  private:
    bool enter() {
        if (++depth_ > rules_.max_depth) {
            failure = "recursion limit exceeded";
            return false;
        }
        return true;
    }
    bool tracked_level(std::size_t depth) const {
        return depth < 32 && (rules_.duplicate_levels >> depth & 1u) != 0;
    }

    DomParser dom_;
    const StrictRules& rules_;
    std::size_t depth_ = 0;
    std::vector<std::vector<std::string>> seen_;
    std::vector<bool> tracked_;
};

} // namespace

tl::expected<Json, std::string> parse_strict(std::string_view text, const StrictRules& rules) {
    // The stock reader skips a byte-order mark; ours does not accept one.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        return tl::unexpected(std::string("the text begins with a byte-order mark"));
    Json root;
    StrictSax sax(root, rules);
    bool ok = Json::sax_parse(text.begin(), text.end(), &sax,
                              nlohmann::detail::input_format_t::json, true);
    if (!ok || root.is_discarded())
        return tl::unexpected(sax.failure.empty() ? std::string("the text is not JSON")
                                                  : sax.failure);
    return root;
}

void dump_compact(const Json& value, std::string& out) {
    nlohmann::detail::serializer<Json> s(nlohmann::detail::output_adapter<char>(out), ' ',
                                         nlohmann::detail::error_handler_t::replace);
    s.dump(value, false, false, 0);
}

} // namespace vt::store
