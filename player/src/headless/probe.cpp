#include "headless/probe.h"

#include "cheats/cheats.h"
#include "content/game_content.h"
#include "discs/discs.h"
#include "frontend/core.h"
#include "frontend/state.h"
#include "gl/gl.h"
#include "headless/options.h"
#include "headless/run_hash.h"
#include "json_writer.h"
#include "rewind/rewind.h"
#include "runahead/runahead.h"
#include "saves/saves.h"

#include <base/paths.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace vt::retro_player::headless {

namespace {

namespace json = retro_common::json;
namespace fe = frontend;
using Clock = std::chrono::steady_clock;

// Cores print to standard output; the report keeps the original one to itself.
int g_report_fd = -1;

void write_line(std::string line) {
    line += '\n';
    const int fd = g_report_fd >= 0 ? g_report_fd : STDOUT_FILENO;
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

double round3(double x) {
    return std::round(x * 1000) / 1000; // std::round is half away from zero
}

double elapsed_ms(Clock::time_point start, Clock::time_point end) {
    return end < start ? 0.0 : std::chrono::duration<double, std::milli>(end - start).count();
}

void begin_frame() {
    if (auto state = fe::lock_state()) {
        state->audio_samples.clear();
        state->frame_ready = false;
    }
}

std::uint64_t fold_samples(std::uint64_t hash, const std::vector<std::int16_t>& samples) {
    return fold_block(hash, samples.data(), samples.size() * sizeof(std::int16_t));
}

std::uint64_t fold_frame(std::uint64_t hash, const std::vector<std::uint32_t>& pixels,
                         const std::vector<std::int16_t>& samples) {
    return fold_samples(fold_block(hash, pixels.data(), pixels.size() * sizeof(std::uint32_t)),
                        samples);
}

// The pictures of a timed run, taken from the core's buffer as it hands them over: each folded
// as it stands (its colours convert one to one into the frame copy's, so equal raw pictures are
// equal pictures; only the unused byte of 32-bit pixels is set), and copied only when it may be
// the run's last, which alone is converted into the frame copy: in the run's last two frames,
// and after a first frame without a picture in every later one (a core that leaves pictures out
// does so often). Only a core whose first two frames without a picture are the run's last two
// leaves the frame copy at the picture before the run; the hash counts every picture anyway.
struct TimedPictures {
    BlockFold last;      // the latest picture's fold
    bool seen = false;   // a picture came during the run
    bool fresh = false;  // ... during this frame
    bool copy = false;   // this frame's picture is copied
    bool copied = false; // `kept` is the latest picture
    fe::RawFrame kept;

    static void take(void* context, const std::uint8_t* data, unsigned width, unsigned height,
                     std::size_t pitch, std::uint32_t pixel_format) {
        auto& t = *static_cast<TimedPictures*>(context);
        const bool wide = pixel_format == RETRO_PIXEL_FORMAT_XRGB8888;
        const std::size_t row = std::size_t(width) * (wide ? 4 : 2);
        BlockFold fold(wide ? 0xFF000000FF000000ull : 0);
        fold.add_rows(data, row, height, pitch);
        t.last = fold;
        t.seen = t.fresh = true;
        t.copied = t.copy;
        if (t.copy) fe::keep_raw_frame(t.kept, data, width, height, pitch, pixel_format);
    }
};

std::uint64_t run_frames(const fe::LibretroCore& core, std::uint32_t count) {
    std::uint64_t hash = kFnvBasis;
    // A core drawing with OpenGL fills the frame copy itself: folded here, in turn.
    if (gl::is_active()) {
        for (std::uint32_t i = 0; i < count; ++i) {
            begin_frame();
            core.retro_run();
            if (auto state = fe::lock_state())
                hash = fold_frame(hash, state->frame_pixels, state->audio_samples);
        }
        return hash;
    }
    // The pictures and the samples are folded as the core hands them over, from its own buffers
    // (a frame's sample batches fold as their samples laid end to end), so the loop itself takes
    // no lock and copies nothing. A frame without a new picture folds the one before again. A
    // worker thread for the fold measured no faster: what it saved the core's thread, moving the
    // frames between processors cost it again.
    TimedPictures pictures;
    BlockFold sound; // this frame's samples
    std::vector<std::uint32_t> pixels;
    begin_frame();
    if (auto state = fe::lock_state()) {
        pixels = state->frame_pixels;
        state->raw_sink = {&TimedPictures::take, &pictures};
        state->sample_sink = {[](void* to, const std::int16_t* data, std::size_t count) {
                                  static_cast<BlockFold*>(to)->add(data, count * sizeof(*data));
                              },
                              &sound};
    } else {
        for (std::uint32_t i = 0; i < count; ++i)
            core.retro_run();
        return hash;
    }
    bool duplicated = false; // a frame came without a picture
    for (std::uint32_t i = 0; i < count; ++i) {
        pictures.fresh = false;
        pictures.copy = duplicated || i + 2 >= count;
        core.retro_run();
        duplicated = duplicated || !pictures.fresh;
        hash = pictures.seen
                   ? pictures.last.into(hash)
                   : fold_block(hash, pixels.data(), pixels.size() * sizeof(std::uint32_t));
        hash = sound.into(hash);
        sound = BlockFold();
    }
    if (pictures.copied) fe::convert_raw_frame(pictures.kept, pixels);
    if (auto state = fe::lock_state()) {
        state->raw_sink = {};
        state->sample_sink = {};
        state->frame_pixels = std::move(pixels);
    }
    return hash;
}

std::uint64_t frame_hash() {
    std::uint64_t hash = kFnvBasis;
    if (auto state = fe::lock_state())
        for (const std::uint32_t p : state->frame_pixels)
            hash = fnv_fold(hash, p);
    return hash;
}

std::vector<std::uint64_t> frame_hashes(std::uint32_t count, const std::function<void()>& step) {
    std::vector<std::uint64_t> out;
    for (std::uint32_t i = 0; i < count; ++i) {
        begin_frame();
        step();
        out.push_back(frame_hash());
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> take_state(const fe::LibretroCore& core) {
    const std::size_t size = core.retro_serialize_size();
    if (size == 0) return std::nullopt;
    std::vector<std::uint8_t> state(size, 0);
    if (!core.retro_serialize(state.data(), size)) return std::nullopt;
    return state;
}

void key(std::string& out, const char* name) {
    if (out.back() != '{') out += ',';
    out += '"';
    out += name;
    out += "\":";
}

struct Candidate {
    const char* name;
    retro_common::TextMap settings;
    std::uint32_t frames_ahead;
};

} // namespace

std::optional<std::uint64_t> parse_peek(std::string_view text) {
    while (text.starts_with("0x"))
        text.remove_prefix(2);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.size() > 16) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return value;
}

tl::expected<std::string, std::string> probe(const retro_common::Launch& launch,
                                             std::uint32_t frames) {
    fe::init_state(launch.systemDir, launch.saveDir, launch.core,
                   core_options::set_paths(core_options::new_store(launch.coreOptions),
                                           launch.configDir, launch.rom),
                   60.0f);
    // Whatever happens: the OpenGL context goes last, after retro_deinit ...
    struct ReleaseGl {
        ~ReleaseGl() { gl::release(); }
    } release_gl;
    fe::use_hardware_render({gl::accept_hw_render, gl::is_active, gl::read_frame});
    auto bound = fe::bind_core_symbols(launch.core);
    if (!bound) return tl::unexpected(bound.error());
    fe::LibretroCore& core = *bound; // freed (game unloaded, deinit) when it leaves scope
    // ... and a hardware core frees its objects with its context current before the unload.
    struct DestroyForCore {
        ~DestroyForCore() { gl::destroy_for_core(); }
    } destroy_for_core;
    const auto content = content::unpack_archive(launch.rom, core.info);
    if (!content) return tl::unexpected(content.error());
    const runahead::Game game{content->path, content->data};
    if (auto loaded = fe::load_game(core, game.path, game.data); !loaded)
        return tl::unexpected(loaded.error());

    retro_system_av_info av{};
    core.retro_get_system_av_info(&av);
    const double fps = av.timing.fps;
    std::optional<retro_hw_render_callback> hw;
    if (auto state = fe::lock_state()) hw = state->hw_render;
    if (hw) {
        auto made = gl::create_context(*hw, av.geometry.max_width, av.geometry.max_height,
                                       gl::Platform::Egl);
        if (!made) return tl::unexpected(made.error());
    }

    auto saves = saves::open(launch.saveDir, launch.stateDir, launch.rom, 0);
    saves::load_memory(saves, core);
    const auto cheats = cheats::load(launch, core);

    const auto start = Clock::now();
    run_frames(core, frames);
    // No frames took no time: the two clock readings alone can be a microsecond apart.
    const double ms_per_frame =
        frames == 0 ? 0.0 : elapsed_ms(start, Clock::now()) / static_cast<double>(frames);
    const double budget = ms_per_frame / (1000.0 / (std::isfinite(fps) ? std::max(fps, 1.0) : 1.0));

    const auto a = take_state(core);
    if (!a) return tl::unexpected(std::string("the core can't save states"));
    const std::uint64_t hash1 = run_frames(core, 120);
    const bool state_loaded = core.retro_unserialize(a->data(), a->size());
    const std::uint64_t hash2 = run_frames(core, 120);

    const auto b = take_state(core);
    if (!b) return tl::unexpected(std::string("no state"));
    const auto plain = [&] { core.retro_run(); };
    const auto baseline = frame_hashes(40, plain);

    std::string lag = "{";
    std::vector<Candidate> candidates = {
        {"oneInstance",
         {{"run_ahead_enabled", "true"}, {"run_ahead_secondary_instance", "false"}},
         1},
        {"secondInstance",
         {{"run_ahead_enabled", "true"}, {"run_ahead_secondary_instance", "true"}},
         1},
        {"preemptive", {{"preemptive_frames_enable", "true"}}, 0},
    };
    const bool skip_second = std::getenv("VT_SKIP_SECOND") != nullptr;
    for (const Candidate& candidate : candidates) {
        if (skip_second && std::string_view(candidate.name) == "secondInstance") continue;
        retro_common::Launch copy = launch;
        for (const auto& [k, v] : candidate.settings)
            copy.settings[k] = v;
        copy.settings["run_ahead_frames"] = "1";
        core.retro_unserialize(b->data(), b->size());
        auto ahead = runahead::from_settings(copy, core, game, true);
        const auto t0 = Clock::now();
        const auto hashes = frame_hashes(30, [&] { runahead::run_frame(ahead, core, true); });
        const double ms = elapsed_ms(t0, Clock::now()) / 30;
        bool correct = true;
        for (std::size_t j = 0; j < 30; ++j)
            correct = correct && hashes[j] == baseline[j + candidate.frames_ahead];
        key(lag, candidate.name);
        lag += "{\"mode\":";
        json::write_string(lag, runahead::describe(ahead));
        lag += ",\"framesAhead\":";
        json::write_uint(lag, candidate.frames_ahead);
        lag += ",\"correct\":";
        lag += correct ? "true" : "false";
        lag += ",\"msPerFrame\":";
        json::write_double(lag, round3(ms));
        lag += '}';
    } // each RunAhead ends here, with its second instance

    core.retro_unserialize(b->data(), b->size());
    retro_common::Launch rewind_copy = launch;
    rewind_copy.settings["rewind_enable"] = "true";
    auto history = rewind::from_settings(rewind_copy.settings);
    if (!history) return tl::unexpected(std::string("rewind"));
    rewind::push_state(*history, core);
    for (int i = 0; i < 40; ++i) {
        core.retro_run();
        rewind::push_state(*history, core);
    }
    bool rewind_correct = true;
    for (int k = 1; k <= 30; ++k) {
        rewind::step_back(*history, core);
        begin_frame();
        core.retro_run();
        if (k >= 2 && frame_hash() != baseline[static_cast<std::size_t>(41 - k)])
            rewind_correct = false;
    }
    const double seconds_kept =
        static_cast<double>(history->deltas.size()) * history->granularity / 60.0;
    key(lag, "rewind");
    lag += "{\"correct\":";
    lag += rewind_correct ? "true" : "false";
    lag += ",\"secondsKept\":";
    json::write_double(lag, seconds_kept);
    lag += "}}";
    core.retro_unserialize(b->data(), b->size());

    const auto frame = fe::copy_last_frame();
    saves::Picture picture{frame.pixels, frame.width, frame.height};
    (void)saves::write_png(retro_common::join_path(launch.logDir, "headless.png"), picture);
    const bool round_trip =
        saves::save_state(saves, core, 9, picture) && read_state_file(saves, core, 9);
    saves::save_memory(saves, core);

    std::size_t option_count = 0;
    std::uint32_t width = 0, height = 0;
    if (auto state = fe::lock_state()) {
        option_count = state->options.definitions.size();
        width = state->frame_width;
        height = state->frame_height;
    }
    const std::size_t sram = core.retro_get_memory_data(RETRO_MEMORY_SAVE_RAM)
                                 ? core.retro_get_memory_size(RETRO_MEMORY_SAVE_RAM)
                                 : 0;

    std::string out = "{";
    key(out, "ok");
    out += "true";
    key(out, "hardwareRendered");
    out += gl::is_active() ? "true" : "false";
    const auto discs = fe::disc_status();
    key(out, "disc");
    out += '[';
    for (std::size_t i = 0; i < discs.labels.size(); ++i) {
        if (i) out += ',';
        json::write_string(out, discs.labels[i]);
    }
    out += ']';
    key(out, "discChange");
    if (discs.labels.size() < 2) {
        out += "null";
    } else {
        const auto change = fe::change_disc(1, launch.saveDir, launch.rom);
        out += change.ok ? "{\"Ok\":" : "{\"Err\":";
        json::write_string(out, change.text);
        out += '}';
    }
    key(out, "core");
    json::write_string(out, core.info.library_name);
    key(out, "fps");
    json::write_double(out, fps);
    key(out, "sampleRate");
    json::write_double(out, av.timing.sample_rate);
    key(out, "frameSize");
    out += '[';
    json::write_uint(out, width);
    out += ',';
    json::write_uint(out, height);
    out += ']';
    key(out, "frames");
    json::write_uint(out, frames);
    key(out, "msPerFrame");
    json::write_double(out, round3(ms_per_frame));
    key(out, "frameBudgetUsed");
    json::write_double(out, round3(budget));
    key(out, "stateBytes");
    json::write_uint(out, a->size());
    key(out, "stateLoaded");
    out += state_loaded ? "true" : "false";
    key(out, "deterministic");
    out += hash1 == hash2 ? "true" : "false";
    key(out, "slotRoundTrip");
    out += round_trip ? "true" : "false";
    key(out, "sramBytes");
    json::write_uint(out, sram);
    key(out, "coreOptions");
    json::write_uint(out, option_count);
    key(out, "lag");
    out += lag;
    key(out, "peek");
    std::optional<std::string> peek;
    if (const char* text = std::getenv("VT_PEEK"))
        if (const auto offset = parse_peek(text))
            peek = peek_ram(core.retro_get_memory_data, core.retro_get_memory_size,
                            static_cast<std::size_t>(*offset));
    if (peek)
        json::write_string(out, *peek);
    else
        out += "null";
    out += '}';
    return out;
}

int run(const retro_common::Launch& launch, std::uint32_t frames) {
    std::fflush(stdout);
    g_report_fd = ::dup(STDOUT_FILENO);
    if (g_report_fd >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
    const auto report = probe(launch, frames);
    std::fflush(stdout);
    if (report) {
        write_line(*report);
        return 0;
    }
    return run_error(report.error());
}

int run_error(const std::string& text) {
    std::string line = "{\"ok\":false,\"error\":";
    json::write_string(line, text);
    write_line(line + "}");
    return 1;
}

} // namespace vt::retro_player::headless
