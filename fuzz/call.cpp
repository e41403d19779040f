// One call as vt_call receives it: the first line is the command name, the rest the argument
// text. Both are copied as vt_call copies them (invalid UTF-8 replaced), the name is matched in a
// table with feature prefixes, and every argument reader reads every key the text holds.
#include "fuzz_input.h"

#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "runtime/json.h"
#include "runtime/lenient.h"
#include "runtime/utf8.h"

using namespace vt;

namespace {

// The table is built on the first call and kept for all later inputs; it is never deleted, so
// nothing is destroyed at exit.
const dispatch::CommandTable& table() {
    static const auto* made = [] {
        auto* t = new dispatch::CommandTable();
        t->add_readiness("pcgames.", "PC Games isn't ready");
        t->add_readiness("downloads.", "Downloads aren't ready");
        // An empty handler is enough, because the target only looks names up and never calls what
        // it finds.
        dispatch::Handler none;
        for (const char* name :
             {"meta.find", "library.add", "search", "downloads.add", "pcgames.refresh"})
            t->add(name, none);
        // Only "downloads." is given a ready check, so "pcgames.refresh" can still meet the
        // not-ready answer.
        t->set_ready("downloads.", [] { return true; });
        return t;
    }();
    return *made;
}

void read_value(const Json& v) {
    (void)lenient::value_text(v);
    (void)lenient::arg_i64(v);
    (void)lenient::value_i32(v);
    (void)lenient::value_whole(v);
    (void)lenient::arg_real(v);
    (void)lenient::value_bool(v);
    (void)lenient::value_strings(v);
    // These two get only the matching kind of value; the readers above get every kind.
    if (v.is_array()) (void)lenient::string_values(v);
    if (v.is_object()) (void)lenient::text_members(v);
}

void read_args(const Json& args) {
    // These fixed keys are tried even when the arguments are null, a list or a plain value.
    for (const char* key : {"id", "url", "provider", "meta", "headers", "name"}) {
        (void)dispatch::required_text(args, key);
        (void)dispatch::meta_arg(args, key);
    }
    (void)dispatch::arg_headers(args);
    (void)dispatch::arg_source(args);
    (void)dispatch::provider_arg(args);
    read_value(args);
    if (!args.is_object()) return;
    // Each member is read twice, once as a bare value and once by its key through the object.
    for (const auto& [key, value] : args.items()) {
        read_value(value);
        (void)lenient::value_text(args, key);
        (void)lenient::arg_i64(args, key);
        (void)lenient::value_i32(args, key);
        (void)lenient::value_bool(args, key);
        (void)lenient::value_strings(args, key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [raw_name, raw_args] = fuzz::split_line(fuzz::text(data, size));
    const std::string name = utf8::lossy(raw_name);
    // Text that doesn't parse becomes null, so the readers still run. "search\n{}" gives the name
    // "search" and an empty object; without a line break the argument text is empty.
    const Json args = json::parse_outside(utf8::lossy(raw_args)).value_or(nullptr);
    auto found = table().find(name);
    // Both readiness messages in the table end with "ready", which is what this test relies on.
    if (!found && !found.error().starts_with("unknown method ") &&
        !found.error().ends_with("ready"))
        fuzz::fail("a name that matches nothing gives neither unknown method nor not ready");
    // The comparison uses the name after UTF-8 repair, not the raw bytes.
    if (!found && found.error().starts_with("unknown method ") &&
        found.error() != "unknown method " + name)
        fuzz::fail("unknown method does not repeat the name as given");
    read_args(args);
    (void)json::dump(args);
    return 0;
}
