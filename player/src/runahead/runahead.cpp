/*
 * Cuts input lag by running a libretro core past the real frame and showing the later picture, or
 * by replaying the last frames when the input changes. from_settings picks the mode, and run_frame
 * advances it once per displayed frame, comparing the input with the previous one to see what can
 * be reused. With one instance the core may be left at a future state, so settle must come before
 * other code uses it, and invalidate after other code has set its state. adapt lowers the frame
 * count when frames run slow, and a save or load that fails there leads to turn_off.
 */
#include "runahead/runahead.h"

#include "content/game_content.h"

#include "decimal.h"
#include "log/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace vt::retro_player::runahead {
namespace fs = std::filesystem;
namespace fe = frontend;

namespace {

// An absent key counts as false, and so does any spelling other than exactly "true".
bool is_true(const retro_common::TextMap& settings, const char* key) {
    const auto found = settings.find(key);
    return found != settings.end() && found->second == "true";
}

// The value stays until the next call, so a path that changes it for hidden frames has to set 3
// again before it leaves; to_off does that for the failure paths.
void set_av(std::uint32_t value) {
    if (auto state = fe::lock_state()) state->av_enable = value;
}

// Copies the input out so the lock is gone before the core runs. Without a callback state the
// result is a default input, which then compares equal from frame to frame.
fe::FrameInput read_input() {
    fe::FrameInput input;
    if (auto state = fe::lock_state()) {
        input.pad_buttons = state->pad_buttons;
        input.pad_axes = state->pad_axes;
    }
    return input;
}

bool same(const fe::FrameInput& a, const fe::FrameInput& b) {
    return a.pad_buttons == b.pad_buttons && a.pad_axes == b.pad_axes;
}

// Makes a fresh vector each time, for the rare saves: the probe in from_settings and the hand-over
// to the second instance. A size of 0 is how a core says it has no save states.
std::optional<std::vector<std::uint8_t>> save(const fe::LibretroCore& core) {
    const std::size_t size = core.retro_serialize_size();
    if (size == 0) return std::nullopt;
    std::vector<std::uint8_t> state(size, 0);
    if (!core.retro_serialize(state.data(), size)) return std::nullopt;
    return state;
}

// Reuses the vector's memory, but asks the core's size on every call, unlike save_kept.
bool save_into(const fe::LibretroCore& core, std::vector<std::uint8_t>& buffer) {
    const std::size_t size = core.retro_serialize_size();
    if (size == 0) return false;
    buffer.assign(size, 0);
    return core.retro_serialize(buffer.data(), size);
}

// A save into the buffer at its size, the core's size asked only when there is none yet or that
// save fails (the state grew).
bool save_kept(const fe::LibretroCore& core, std::vector<std::uint8_t>& buffer) {
    // When this try fails on a state that grew, save_into asks for the new size and saves again,
    // so only that one frame pays for the query.
    if (!buffer.empty() && core.retro_serialize(buffer.data(), buffer.size())) return true;
    return save_into(core, buffer);
}

// A load of that buffer; when the core refuses it and its size has changed (the state shrank:
// it was saved at the front of the larger buffer), the load at the new size.
bool load_kept(const fe::LibretroCore& core, std::vector<std::uint8_t>& buffer) {
    if (core.retro_unserialize(buffer.data(), buffer.size())) return true;
    const std::size_t size = core.retro_serialize_size();
    // Only a smaller, nonzero size is worth a second try: a larger one would read past the bytes
    // that were saved, and an equal one would repeat the load that just failed.
    if (size == 0 || size >= buffer.size()) return false;
    // Shrinking the buffer also makes the next save_kept use the new size at once.
    buffer.resize(size);
    return core.retro_unserialize(buffer.data(), size);
}

bool load(const fe::LibretroCore& core, const std::vector<std::uint8_t>& state) {
    return core.retro_unserialize(state.data(), state.size());
}

std::string error_text(int code) {
    return std::error_code(code, std::system_category()).message();
}

// Returns nothing on success and the system's error text otherwise. The target must not exist yet:
// O_EXCL makes the open fail if it does, which is why open_second_instance unlinks an earlier copy
// first.
std::optional<std::string> copy_core(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return error_text(errno);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (out < 0) {
        // Kept before the close below, which may overwrite errno.
        const int code = errno;
        ::close(in);
        return error_text(code);
    }
    char buffer[1 << 16];
    std::optional<std::string> failure;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = error_text(errno);
            break;
        }
        // write may take fewer bytes than asked, so the loop goes on from where it stopped: if
        // 65536 were read and 40000 written, the next call gets the remaining 25536. An
        // interrupted call is repeated with done unchanged.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                failure = error_text(errno);
                break;
            }
            done += w;
        }
        if (failure) break;
    }
    ::close(in);
    // The close is checked because some file systems report a failed write only there. It stands
    // first in the condition so the descriptor is closed even after an earlier failure, whose text
    // is then kept.
    if (::close(out) != 0 && !failure) failure = error_text(errno);
    return failure;
}

// What a core registers in the callback state while it loads.
struct Registered {
    std::optional<fe::DiskControl> disk_control;
    std::optional<fe::FrameTimeCallback> frame_time_callback;
    std::vector<fe::RamRegion> ram_regions;
    retro_core_options_update_display_callback_t update_display = nullptr;
};

// Copies the entries and leaves them in place, despite the name. The pair with put_registered
// brackets the loading of a second instance, which writes to the same callback state as the first.
Registered take_registered() {
    Registered saved;
    if (auto state = fe::lock_state()) {
        saved.disk_control = state->disk_control;
        saved.frame_time_callback = state->frame_time_callback;
        saved.ram_regions = state->ram_regions;
        saved.update_display = state->options.update_display;
    }
    return saved;
}

// Overwrites all four entries, empty ones included, so something only the second instance
// registered is dropped as well.
void put_registered(const Registered& saved) {
    if (auto state = fe::lock_state()) {
        state->disk_control = saved.disk_control;
        state->frame_time_callback = saved.frame_time_callback;
        state->ram_regions = saved.ram_regions;
        state->options.update_display = saved.update_display;
    }
}

// Assigning the mode destroys the alternative that was active. A pointer got from std::get_if
// before this call dangles afterwards, so callers return at once or look at the mode again.
void to_off(RunAhead& ahead) {
    set_av(3);
    ahead.mode = Off{}; // releases a second instance (close_core) or the ring
}

} // namespace

// The second instance is the one wish that is on by default: an absent key permits it, while a
// present one must be "true". The frame count is rounded down and held to 1 to 6, so 2.9 gives 2,
// 0 gives 1 and 12 gives 6. NaN is skipped, since it would pass through the clamp and has no valid
// conversion to unsigned; the default of 1 then stays.
Wishes read_settings(const retro_common::TextMap& settings) {
    Wishes wishes;
    wishes.run_ahead = is_true(settings, "run_ahead_enabled");
    wishes.preemptive = is_true(settings, "preemptive_frames_enable");
    const auto secondary = settings.find("run_ahead_secondary_instance");
    wishes.secondary_permitted = secondary == settings.end() || secondary->second == "true";
    if (const auto found = settings.find("run_ahead_frames"); found != settings.end())
        if (const auto number = retro_common::parse_decimal(found->second);
            number && !std::isnan(*number))
            wishes.frames = static_cast<unsigned>(std::clamp(std::floor(*number), 1.0, 6.0));
    return wishes;
}

tl::expected<std::unique_ptr<fe::LibretroCore>, std::string>
open_second_instance(const std::string& core_path, const Game& game,
                     const std::vector<std::uint8_t>& state) {
    const auto folder = content::process_folder();
    if (!folder) return tl::unexpected(folder.error());
    // The loader hands back the handle it already has when the same library file is opened twice,
    // and both instances would share their globals. A separate file gives the second one its own.
    const fs::path copy = *folder / (fs::path(core_path).stem().string() + "_secondary.so");
    ::unlink(copy.c_str()); // an earlier copy (a handle that still maps it keeps its own)
    if (const auto failure = copy_core(core_path, copy))
        return tl::unexpected("couldn't copy the core: " + *failure);

    // Taken before the copy is opened, because a core can register callbacks from its first calls
    // on. Between here and put_registered there is no early return, so a failure restores the
    // first instance's entries too.
    const Registered saved = take_registered();
    tl::expected<std::unique_ptr<fe::LibretroCore>, std::string> result;
    if (auto bound = fe::bind_core_symbols(copy.string()); !bound) {
        result = tl::unexpected(bound.error());
    } else {
        auto second = std::make_unique<fe::LibretroCore>(std::move(*bound));
        if (auto loaded = fe::load_game(*second, game.path, game.data); !loaded)
            result = tl::unexpected(loaded.error());
        else if (!second->retro_unserialize(state.data(), state.size()))
            result =
                tl::unexpected(std::string("the second instance can't load the first's state"));
        else
            result = std::move(second);
        // A failed copy is released here, before the first instance's entries come back.
    }
    put_registered(saved);
    return result;
}

// Gives a RunAhead in mode Off, with a message where the player should know why, unless the wishes
// and the core allow more. When both kinds are wished for, run-ahead wins over preemptive frames.
// The core must have its game loaded and any start slot applied, because the state saved here is
// the one the second instance begins from.
RunAhead from_settings(const retro_common::Launch& launch, fe::LibretroCore& core, const Game& game,
                       bool deterministic, bool hardware_rendered) {
    RunAhead ahead;
    // The second instance starts level with the first; the first frame puts it ahead.
    ahead.resync = true;
    const Wishes wishes = read_settings(launch.settings);
    ahead.frames = wishes.frames;
    if (!wishes.run_ahead && !wishes.preemptive) return ahead;
    if (!deterministic) {
        log::write_line("run-ahead: this emulator's states aren't exact enough for it");
        ahead.messages.push_back("Run-ahead isn't available for this emulator.");
        return ahead;
    }
    // Serves twice: it shows whether the core can save at all, and it is the starting state for a
    // second instance.
    const auto state = save(core);
    if (!state) {
        ahead.messages.push_back("Run-ahead needs save states, which this emulator doesn't have.");
        return ahead;
    }
    const auto one = [&] {
        log::write_line("run-ahead: " + std::to_string(ahead.frames) + " frame(s), one instance");
        ahead.mode = OneInstance{};
    };
    if (wishes.run_ahead) {
        if (hardware_rendered) {
            if (wishes.secondary_permitted)
                log::write_line("run-ahead: one instance (a hardware-rendered core)");
        } else if (wishes.secondary_permitted) {
            auto second = open_second_instance(launch.core, game, *state);
            if (second) {
                log::write_line("run-ahead: " + std::to_string(ahead.frames) +
                                " frame(s), second instance");
                ahead.mode = SecondInstance{std::move(*second)};
                return ahead;
            }
            // A second instance that can't be made is no reason to give up: the same frame count
            // goes on with one instance, and the player gets no message.
            log::write_line("run-ahead: no second instance (" + second.error() + "), using one");
        }
        one();
        return ahead;
    }
    log::write_line("preemptive frames: " + std::to_string(ahead.frames));
    // One slot per frame that may have to be replayed; run_frame uses the ring modulo the frame
    // count, so the two sizes must stay equal.
    ahead.mode = Preemptive{std::vector<std::vector<std::uint8_t>>(ahead.frames), 0, 0};
    return ahead;
}

void run_frame(RunAhead& ahead, fe::LibretroCore& core, bool alone) {
    const fe::FrameInput input = read_input();
    // A resync counts as changed input, which makes the modes rebuild from the real state even if
    // the buttons are the same. It holds for one frame, as it is cleared just below.
    const bool changed = ahead.resync || !same(input, ahead.last_input);
    ahead.last_input = input;
    ahead.resync = false;
    const unsigned n = ahead.frames;

    if (std::holds_alternative<Off>(ahead.mode)) {
        core.retro_run();
    } else if (auto* one = std::get_if<OneInstance>(&ahead.mode)) {
        if (one->ahead && (changed || !alone)) {
            settle(ahead, core);
            // settle may have failed and replaced the mode, so `one` can no longer be used; the
            // frame is then run plainly.
            if (!std::holds_alternative<OneInstance>(ahead.mode)) return core.retro_run();
        }
        if (one->ahead) {
            // The core stands where the next real frame's last hidden frame would leave it. One
            // frame ahead that is the real state itself; further ahead the oldest hidden state
            // becomes the real one and the core's own takes its place. Then the shown frame.
            std::vector<std::uint8_t>* into = &one->state;
            if (one->kept > 0) {
                // With 3 frames ahead, after real frame 10 `state` holds 10, `hidden` holds 11 and
                // 12, and the core stands at 13. Now 11 is swapped into `state`, 13 is saved over
                // the outdated 10, and the core runs on to show 14. The swap moves no state bytes
                // and keeps both buffers in use.
                one->state.swap(one->hidden[one->next]);
                into = &one->hidden[one->next];
                one->next = (one->next + 1) % one->kept;
            }
            if (!save_kept(core, *into)) return turn_off(ahead, "couldn't save a state");
            return core.retro_run();
        }
        // Left ahead one frame ahead whatever the input did (there is nothing more to keep);
        // further ahead, only from a frame whose input held.
        const bool stay = alone && (n == 1 || !changed);
        // The real state has its own buffer and the shown frame is not saved, which leaves n - 1
        // hidden states: none at 1 frame ahead, two at 3. The vector only grows, so `kept` and not
        // its size tells how many are valid.
        one->kept = stay ? n - 1 : 0;
        if (one->hidden.size() < one->kept) one->hidden.resize(one->kept);
        one->next = 0;
        // Runs n + 1 frames on the same input. The first is the real one and its state is saved,
        // those between are hidden, and the last is shown. At n = 2 that is real, hidden, shown.
        for (unsigned i = 0; i <= n; ++i) {
            set_av(i == n ? 3 : 8);
            core.retro_run();
            std::vector<std::uint8_t>* keep = i == 0  ? &one->state
                                              : i < n ? (stay ? &one->hidden[i - 1] : nullptr)
                                                      : nullptr;
            if (keep && !save_kept(core, *keep)) {
                set_av(3);
                return turn_off(ahead, "couldn't save a state");
            }
        }
        set_av(3);
        // Leaving the core ahead spares the load now and the hidden runs next time. Otherwise the
        // core goes back to the real frame before anything else can look at it.
        if (stay)
            one->ahead = true;
        else if (!load_kept(core, one->state))
            turn_off(ahead, "couldn't load a state");
    } else if (auto* second = std::get_if<SecondInstance>(&ahead.mode)) {
        // The first instance stays at the real frame and is never loaded here. The second shows
        // the picture: while the input holds, one run keeps its lead, and only changed input costs
        // a save, a load and n - 1 hidden runs to rebuild it.
        set_av(2);
        core.retro_run();
        if (changed) {
            const auto state = save(core);
            if (!state) return turn_off(ahead, "couldn't save a state");
            if (!load(*second->core, *state))
                return turn_off(ahead, "the second instance couldn't load a state");
            set_av(8);
            for (unsigned i = 1; i < n; ++i)
                second->core->retro_run();
        }
        set_av(9);
        second->core->retro_run();
        set_av(3);
    } else if (auto* pre = std::get_if<Preemptive>(&ahead.mode)) {
        // The ring holds the states from before the last n frames, with `index` at the oldest.
        // Changed input loads that one and replays the n frames with the new input, saving each
        // later state again on the way. With n = 2 and index 0: load slot 0, run, save slot 1,
        // run. Until n frames are recorded there is nothing complete to replay.
        if (pre->filled >= n && changed) {
            set_av(8);
            if (!load(core, pre->ring[pre->index])) return turn_off(ahead, "couldn't load a state");
            core.retro_run();
            for (std::size_t j = (pre->index + 1) % n; j != pre->index; j = (j + 1) % n) {
                if (!save_into(core, pre->ring[j])) return turn_off(ahead, "couldn't save a state");
                core.retro_run();
            }
            set_av(3);
        }
        // Saved before the frame runs, so a later replay can run this frame again. The oldest slot
        // is the one overwritten, and the next becomes the oldest.
        if (!save_into(core, pre->ring[pre->index]))
            return turn_off(ahead, "couldn't save a state");
        pre->index = (pre->index + 1) % n;
        core.retro_run();
        ++pre->filled;
    }
}

void settle(RunAhead& ahead, const fe::LibretroCore& core) {
    auto* one = std::get_if<OneInstance>(&ahead.mode);
    if (!one || !one->ahead) return;
    // Cleared before the load, because a failing load ends in turn_off, which destroys what `one`
    // points to.
    one->ahead = false;
    if (!load_kept(core, one->state)) turn_off(ahead, "couldn't load a state");
}

// Allows 85% of a frame's time, about 14.2 ms of 16.7 at 60 fps. Slow frames add one to a counter
// and others take one away, so a short hitch fades, while 120 more slow frames than fast ones
// trigger a step down by one frame.
void adapt(RunAhead& ahead, const fe::LibretroCore& core, std::chrono::steady_clock::duration took,
           std::chrono::steady_clock::duration period) {
    if (std::holds_alternative<Off>(ahead.mode)) return;
    const auto budget = std::chrono::duration<double>(period) * 0.85;
    if (std::chrono::duration<double>(took) > budget)
        ++ahead.slow_frames;
    else if (ahead.slow_frames > 0)
        --ahead.slow_frames;
    if (ahead.slow_frames < 120) return;
    ahead.slow_frames = 0;
    // The kept hidden states fit the old frame count, so the core returns to the real state and
    // run_frame builds them anew. A failed load has already turned the mode off, hence the check
    // after it.
    settle(ahead, core);
    if (std::holds_alternative<Off>(ahead.mode)) return;
    if (ahead.frames <= 1) {
        log::write_line("run-ahead: too slow even at 1 frame");
        ahead.messages.push_back(
            "Run-ahead turned off: this PC can't keep up with it in this game.");
        to_off(ahead);
        return;
    }
    --ahead.frames;
    // The replay and the index are taken modulo the frame count, so the ring is resized with it
    // and recording starts over.
    if (auto* pre = std::get_if<Preemptive>(&ahead.mode)) {
        pre->ring.resize(ahead.frames);
        pre->index = 0;
        pre->filled = 0;
    }
    const std::string n = std::to_string(ahead.frames);
    log::write_line("run-ahead: too slow, down to " + n + " frame(s)");
    ahead.messages.push_back("Run-ahead lowered to " + n + " frame(s) to keep the game smooth.");
}

void turn_off(RunAhead& ahead, const std::string& reason) {
    log::write_line("run-ahead: " + reason + "; turned off");
    ahead.messages.push_back("Run-ahead turned off: the emulator couldn't keep up with it.");
    to_off(ahead);
}

// The active modes begin with a line break and "off" does not, so callers can append the text as
// it is.
std::string describe(const RunAhead& ahead) {
    const std::string n = std::to_string(ahead.frames);
    if (std::holds_alternative<OneInstance>(ahead.mode))
        return "\nrun-ahead " + n + " (one instance)";
    if (std::holds_alternative<SecondInstance>(ahead.mode))
        return "\nrun-ahead " + n + " (second instance)";
    if (std::holds_alternative<Preemptive>(ahead.mode)) return "\npreemptive " + n;
    return "off";
}

// Drops the lead without loading `state`, unlike settle: the core now holds what was put there
// from outside, and a load would undo it. The recorded preemptive states belong to the old course
// of the game, so they count as none.
void invalidate(RunAhead& ahead) {
    ahead.resync = true;
    if (auto* one = std::get_if<OneInstance>(&ahead.mode)) one->ahead = false;
    if (auto* pre = std::get_if<Preemptive>(&ahead.mode)) pre->filled = 0;
}

} // namespace vt::retro_player::runahead
