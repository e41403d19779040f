#include "store/strict_json.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vt::store {
namespace {

// One open container of the value being built, with what its checks need.
struct Frame {
    Json* value = nullptr;
    bool tracked = false; // an object that refuses a name given twice
    int label = 0;        // with rules.labels
    // Where each member name stands in the object, once it has more than a few: an object of
    // thousands of members (a map of records) costs the same for each name however many came
    // before it. Below that the object's own members are looked through.
    std::unordered_map<std::string, std::size_t> index;
};

constexpr std::size_t kIndexedFrom = 16;

// An object's members as the vector they are kept in: appended without the ordered map's own
// search for the name, which the index has done.
using Members = Json::object_t::Container;

Members& members_of(Json& object) {
    return *object.get_ptr<Json::object_t*>();
}

// Builds the value from the parser's events, with the depth limit and the duplicate checks; the
// first refusal stops the parse and leaves its reason in `failure`. An object member is found by
// its name in constant time (the stock builder looks through the ordered members for each one).
class StrictSax {
  public:
    StrictSax(Json& root, const StrictRules& rules) : root_(root), rules_(rules) {}

    std::string failure;

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return put(v); }
    bool string(Json::string_t& v) { return put(std::move(v)); }
    bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }

    bool start_object(std::size_t) { return enter(Json::value_t::object); }
    bool end_object() { return leave(); }
    bool start_array(std::size_t) { return enter(Json::value_t::array); }
    bool end_array() { return leave(); }

    bool key(Json::string_t& name) {
        auto& frame = frames_.back();
        auto& members = members_of(*frame.value);
        if (const auto at = find(frame, members, name)) {
            if (frame.tracked && (!rules_.refuse_duplicate || rules_.refuse_duplicate(name))) {
                failure = rules_.labels ? fmt::format("{}: duplicate field `{}`",
                                                      label_name(frame.label), name)
                                        : fmt::format("duplicate field `{}`", name);
                return false;
            }
            // Elsewhere the later value wins, in the first one's place.
            slot_ = &members[*at].second;
        } else {
            members.emplace_back(name, nullptr);
            if (!frame.index.empty() || members.size() > kIndexedFrom) {
                if (frame.index.empty())
                    for (std::size_t i = 0; i < members.size(); ++i)
                        frame.index.emplace(members[i].first, i);
                else
                    frame.index.emplace(name, members.size() - 1);
            }
            slot_ = &members.back().second;
        }
        if (rules_.labels) key_ = name;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        if (failure.empty())
            failure = rules_.labels ? fmt::format("{}: not JSON ({})",
                                                  label_name(rules_.labels->root), e.what())
                                    : std::string(e.what());
        return false;
    }

  private:
    static std::optional<std::size_t> find(const Frame& frame, const Members& members,
                                           const std::string& name) {
        if (!frame.index.empty()) {
            const auto it = frame.index.find(name);
            if (it == frame.index.end()) return std::nullopt;
            return it->second;
        }
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i].first == name) return i;
        return std::nullopt;
    }

    // The value in its place: the root, an array's next element or the member just named.
    template <class Value> Json* place(Value&& value) {
        if (frames_.empty()) {
            root_ = Json(std::forward<Value>(value));
            return &root_;
        }
        Json& top = *frames_.back().value;
        if (top.is_array()) {
            auto& elements = *top.get_ptr<Json::array_t*>();
            elements.emplace_back(std::forward<Value>(value));
            return &elements.back();
        }
        *slot_ = Json(std::forward<Value>(value));
        return slot_;
    }
    template <class Value> bool put(Value&& value) {
        place(std::forward<Value>(value));
        return true;
    }

    bool enter(Json::value_t type) {
        if (frames_.size() + 1 > rules_.max_depth) {
            failure = "recursion limit exceeded";
            return false;
        }
        const bool object = type == Json::value_t::object;
        Frame frame;
        if (rules_.labels) {
            frame.label = place_label();
            frame.tracked = object && frame.label != 0;
        } else {
            frame.tracked = object && tracked_level(frames_.size() + 1);
        }
        // Placed before its frame is pushed: it goes into the container that holds it.
        frame.value = place(type);
        frames_.push_back(std::move(frame));
        return true;
    }
    bool leave() {
        frames_.pop_back();
        return true;
    }

    // The label of a container opening now: the root's, else from its parent's and where it
    // stands (the last member name when the parent is an object).
    int place_label() const {
        const auto& labels = *rules_.labels;
        if (frames_.empty()) return labels.root;
        const auto& parent = frames_.back();
        if (parent.label == 0 || !labels.child) return 0;
        const bool in_object = parent.value->is_object();
        return labels.child(parent.label,
                            in_object ? std::optional<std::string_view>(key_) : std::nullopt);
    }
    std::string_view label_name(int label) const {
        return rules_.labels->name ? rules_.labels->name(label) : std::string_view();
    }
    bool tracked_level(std::size_t depth) const {
        return depth < 32 && (rules_.duplicate_levels >> depth & 1u) != 0;
    }

    Json& root_;
    const StrictRules& rules_;
    std::vector<Frame> frames_;
    Json* slot_ = nullptr; // the value of the member named last
    std::string key_;      // that member's name, with rules.labels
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
    if (!ok)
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
