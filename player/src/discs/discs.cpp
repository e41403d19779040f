/*
 * Drives a libretro core's disk-control functions to list discs, swap them and start on the
 * remembered one. Each operation takes its own copy of the interface and checks for the functions
 * it can't do without, since a core may leave some null. change_disc records the disc now in
 * through save_disc_index, and restore_disc_index reads that record back on a later run, before
 * the game is loaded. Disc indexes count from 0 in the core and the file, but from 1 in texts for
 * the user.
 */
#include "discs/discs.h"

#include "frontend/callbacks.h"
#include "frontend/state.h"
#include "json_reader.h"
#include "json_writer.h"
#include "log/log.h"
#include "saves/saves.h"

#include <base/files.h>
#include <base/paths.h>
#include <base/text.h>

#include <array>
#include <cstring>

namespace vt::retro_player::frontend {

namespace {

// Nothing comes back both when there is no callback state and when the core gave no disk control.
// The lock ends with this function, so callers work on the copy alone.
std::optional<DiskControl> copy_interface() {
    auto state = lock_state();
    if (!state) return std::nullopt;
    return state->disk_control;
}

std::string number(std::uint64_t n) {
    return std::to_string(n);
}

} // namespace

// Also reads image paths, as libretro's path and label functions have the same signature. A null
// function, a refusal and an empty text all give nothing.
std::optional<std::string> disc_label(retro_get_image_label_t function, unsigned index) {
    if (!function) return std::nullopt;
    std::array<char, 513> buffer{}; // one more than the core may write: the text always ends
    if (!function(index, buffer.data(), 512)) return std::nullopt;
    std::string text = retro_common::text::lossy_utf8(
        std::string_view(buffer.data(), ::strnlen(buffer.data(), 512)));
    if (text.empty()) return std::nullopt;
    return text;
}

DiscStatus disc_status() {
    const auto discs = copy_interface();
    if (!discs || !discs->get_num_images) return {};
    const unsigned count = discs->get_num_images();
    // A single disc leaves nothing to choose, so it is reported like no disc control at all.
    if (count < 2) return {};
    DiscStatus status;
    status.labels = disc_labels(discs->get_image_path, discs->get_image_label, 0, count);
    status.index = discs->get_image_index ? discs->get_image_index() : 0;
    return status;
}

DiscChange change_disc(std::uint32_t index, std::string_view save_dir, std::string_view rom) {
    const auto discs = copy_interface();
    if (!discs) return {false, "This game has only one disc."};
    const unsigned count = discs->get_num_images ? discs->get_num_images() : 0;
    // The widening before adding 1 keeps the largest index from wrapping: 4294967295 is named as
    // disc 4294967296, not 0.
    if (!discs->get_num_images || index >= count)
        return {false, "There's no disc " + number(std::uint64_t{index} + 1) + "."};
    if (!discs->set_eject_state || !discs->set_image_index)
        return {false, "The emulator can't change discs."};
    // libretro lets the image index change only while the tray is open, hence the order open, set,
    // close. A tray the game already opened is used as it is.
    const bool open = discs->get_eject_state && discs->get_eject_state();
    if (!open && !discs->set_eject_state(true)) return {false, "Couldn't open the disc tray."};
    if (!discs->set_image_index(index))
        return {false, "Couldn't change to disc " + number(std::uint64_t{index} + 1) + "."};
    if (!discs->set_eject_state(false)) return {false, "Couldn't close the disc tray."};
    // Saved only once the tray is closed, so a failed change leaves the remembered disc alone.
    save_disc_index(save_dir, rom, discs->get_image_index, discs->get_image_path);
    const std::string of = number(std::uint64_t{index} + 1) + " of " + number(count);
    log::write_line("disc: " + of + " in");
    return {true, "Disc " + of + " inserted."};
}

std::string disc_index_path(std::string_view save_dir, std::string_view rom) {
    return retro_common::join_path(save_dir, retro_common::game_stem(rom) + ".ldci");
}

// Asks the core which disc is in instead of taking the requested index. A core without an index
// function leaves the file untouched; one without a path function gets an empty path. The write
// result is dropped, so a failed save doesn't fail the disc change.
void save_disc_index(std::string_view save_dir, std::string_view rom,
                     retro_get_image_index_t get_image_index,
                     retro_get_image_path_t get_image_path) {
    if (!get_image_index) return;
    const unsigned index = get_image_index();
    const std::string line =
        disc_index_line({index, disc_label(get_image_path, index).value_or("")});
    (void)saves::write_atomic(
        disc_index_path(save_dir, rom),
        std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
}

// Index 1 with path "b.cue" gives {"image_index":1,"image_path":"b.cue"}.
std::string disc_index_line(const DiscIndex& disc) {
    std::string line = "{\"image_index\":";
    retro_common::json::write_uint(line, disc.index);
    line += ",\"image_path\":";
    retro_common::json::write_string(line, disc.path);
    line += '}';
    return line;
}

std::optional<DiscIndex> parse_disc_index(std::string_view text) {
    namespace json = retro_common::json;
    json::Reader reader(text, "null");
    json::Value value;
    // Text after the JSON value makes the whole file unusable, not just the rest.
    if (!reader.read_any(value) || !reader.end()) return std::nullopt;
    DiscIndex out;
    for (const auto& member : value.members) {
        // A negative or fractional number isn't of the u64 kind, so the index stays 0. Members
        // with other names are ignored.
        if (member.name == "image_index" && member.value.kind == json::Value::Kind::number &&
            member.value.number.kind == json::Number::Kind::u64)
            out.index = static_cast<std::uint32_t>(member.value.number.u);
        // The path is later passed to the core as a C string, which an embedded NUL would cut
        // short, so such a path is replaced by an empty one.
        if (member.name == "image_path" && member.value.kind == json::Value::Kind::string)
            out.path = member.value.text.find('\0') == std::string::npos ? member.value.text : "";
    }
    return out;
}

void restore_disc_index(std::string_view save_dir, std::string_view rom) {
    const auto discs = copy_interface();
    if (!discs || !discs->set_initial_image) return;
    const auto bytes = retro_common::read_file(disc_index_path(save_dir, rom));
    if (!bytes) return;
    const auto remembered = parse_disc_index(*bytes);
    // Index 0 is where a core starts anyway, and also what a file without a usable index gives, so
    // the core isn't asked.
    if (!remembered || remembered->index == 0) return;
    if (discs->set_initial_image(remembered->index, remembered->path.c_str()))
        log::write_line("disc: starting on disc " + number(std::uint64_t{remembered->index} + 1));
}

} // namespace vt::retro_player::frontend
