// The two writers of the pipe messages: "t" first, then every field in table order.
#include "base/messages.h"
#include "json_writer.h"

namespace vt::retro_common {
namespace {

// Builds one message as a JSON object. The constructor opens it and writes the tag, every field
// method appends a comma, a name and one value, and done() closes it. The methods return *this so
// that calls chain, and the order of the calls is the order of the fields in the text. Names
// aren't checked for duplicates.
class Line {
  public:
    explicit Line(std::string_view tag) {
        // A starting size for short messages; a longer one still grows the string.
        out_.reserve(64);
        out_ += "{\"t\":";
        json::write_string(out_, tag);
    }
    Line& field(std::string_view name) {
        // The comma needs no first-field check, because "t" already stands before it. Exactly one
        // value has to follow each call, or the object is no longer valid JSON.
        out_ += ',';
        json::write_string(out_, name);
        out_ += ':';
        return *this;
    }
    Line& u32(std::string_view name, std::uint32_t value) {
        field(name);
        json::write_uint(out_, value);
        return *this;
    }
    Line& boolean(std::string_view name, bool value) {
        field(name);
        out_ += value ? "true" : "false";
        return *this;
    }
    Line& text(std::string_view name, std::string_view value) {
        field(name);
        json::write_string(out_, value);
        return *this;
    }
    Line& optional_text(std::string_view name, const std::optional<std::string>& value) {
        // The name goes out even without a value, so a reader finds the field with null in it. An
        // empty string is a value and isn't written as null.
        field(name);
        if (value)
            json::write_string(out_, *value);
        else
            out_ += "null";
        return *this;
    }
    Line& real(std::string_view name, double value) {
        field(name);
        json::write_double(out_, value);
        return *this;
    }
    // Writes a nested object in the map's own iteration order; an empty map gives {}.
    Line& map(std::string_view name, const TextMap& values) {
        field(name);
        out_ += '{';
        // The inner object starts with no field of its own, so unlike field() it has to leave out
        // the first comma.
        bool first = true;
        for (const auto& [k, v] : values) {
            if (!first) out_ += ',';
            first = false;
            json::write_string(out_, k);
            out_ += ':';
            json::write_string(out_, v);
        }
        out_ += '}';
        return *this;
    }
    // Writes an array in the vector's order: two strings a and b give ["a","b"], an empty vector
    // gives [].
    Line& list(std::string_view name, const std::vector<std::string>& values) {
        field(name);
        out_ += '[';
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) out_ += ',';
            json::write_string(out_, values[i]);
        }
        out_ += ']';
        return *this;
    }
    // Ends the object and the message's line, then moves the buffer out. Call it once and last:
    // what the Line holds afterwards isn't a message. The writers below call it on a temporary
    // that dies with the statement.
    std::string done() {
        out_ += "}\n";
        return std::move(out_);
    }

  private:
    std::string out_;
};

// Visitor with an overload for each kind of command. std::visit must be able to call it for every
// alternative of the variant, so a new command doesn't compile until it has an overload here.
struct CommandWriter {
    std::string operator()(const Command::Pause&) const { return Line("pause").done(); }
    std::string operator()(const Command::PauseShown&) const { return Line("pauseShown").done(); }
    std::string operator()(const Command::Resume&) const { return Line("resume").done(); }
    // Slot 3 gives {"t":"saveSlot","slot":3} and a newline.
    std::string operator()(const Command::SaveSlot& c) const {
        return Line("saveSlot").u32("slot", c.slot).done();
    }
    std::string operator()(const Command::LoadSlot& c) const {
        return Line("loadSlot").u32("slot", c.slot).done();
    }
    std::string operator()(const Command::Quit&) const { return Line("quit").done(); }
    std::string operator()(const Command::FastForward& c) const {
        return Line("fastForward").boolean("on", c.on).done();
    }
    std::string operator()(const Command::Stats& c) const {
        return Line("stats").boolean("on", c.on).done();
    }
    std::string operator()(const Command::Disc& c) const {
        return Line("disc").u32("index", c.index).done();
    }
    // The settings go in as one nested object, so their keys can't collide with "t" or "shader".
    std::string operator()(const Command::Settings& c) const {
        return Line("settings")
            .map("settings", c.settings)
            .optional_text("shader", c.shader)
            .done();
    }
    std::string operator()(const Command::CoreOption& c) const {
        return Line("coreOption").text("key", c.key).text("value", c.value).done();
    }
    std::string operator()(const Command::Cheats&) const { return Line("cheats").done(); }
};

// The same kind of visitor for events. Tags are in camel case, such as "stateSaved", while field
// names use underscores, such as "sample_rate"; both are part of the wire format, so a reader has
// to match them letter for letter.
struct EventWriter {
    std::string operator()(const Event::Started& e) const {
        return Line("started")
            .text("core", e.core)
            .real("fps", e.fps)
            .real("sample_rate", e.sample_rate)
            .u32("width", e.width)
            .u32("height", e.height)
            .done();
    }
    // The disc number goes out as given, without a check against the length of the list, which may
    // be empty.
    std::string operator()(const Event::Paused& e) const {
        return Line("paused")
            .optional_text("screenshot", e.screenshot)
            .boolean("fast_forward", e.fast_forward)
            .list("discs", e.discs)
            .u32("disc", e.disc)
            .done();
    }
    std::string operator()(const Event::Resumed&) const { return Line("resumed").done(); }
    // A failed save has the same tag as a good one; a reader has to look at "ok".
    std::string operator()(const Event::StateSaved& e) const {
        return Line("stateSaved").u32("slot", e.slot).boolean("ok", e.ok).done();
    }
    std::string operator()(const Event::StateLoaded& e) const {
        return Line("stateLoaded").u32("slot", e.slot).boolean("ok", e.ok).done();
    }
    std::string operator()(const Event::Toast& e) const {
        return Line("toast").text("text", e.text).done();
    }
    std::string operator()(const Event::Error& e) const {
        return Line("error").text("message", e.message).done();
    }
    std::string operator()(const Event::Ended& e) const {
        return Line("ended").text("reason", e.reason).done();
    }
};

} // namespace

std::string write_command(const Command& command) {
    // The alternative held at run time picks the overload, and with it the tag.
    return std::visit(CommandWriter{}, command.value);
}

std::string write_event(const Event& event) {
    return std::visit(EventWriter{}, event.value);
}

PipeNames pipe_names(std::string_view base) {
    // Both names come from one base, so two sides that agree on it find the same pair: "x" gives
    // "x-cmd" and "x-evt". The order has to match the members of PipeNames.
    return {std::string(base) + "-cmd", std::string(base) + "-evt"};
}

} // namespace vt::retro_common
