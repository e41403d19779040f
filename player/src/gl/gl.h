// Cores that draw with OpenGL: the hardware-render request, a context of the version they ask
// for (on a hidden SDL window in play, through EGL on Mesa's surfaceless platform in the
// headless probe, so that needs no display), the framebuffer they draw into, and the read-back
// of each frame into 32-bit pixels that the rest of the player treats like any software frame.
//
// The context lives in a slot of the thread that makes every libretro call (the main thread):
// the callbacks the core calls have no player object at hand.
#pragma once

#include <libretro.h>

#include <tl/expected.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vt::retro_player::gl {

enum class Platform {
    Sdl, // a hidden SDL window "VantrelGL" with its own context, beside the output's
    Egl, // EGL on Mesa's surfaceless platform: no window at all
};

// Types 1 (OpenGL) and 3 (OpenGL core): fills the request's two callbacks, logs it, true.
// Any other type: logged as unavailable, false.
bool accept_hw_render(retro_hw_render_callback& request);

// What the context is asked for: a default one (type 1 below 3.0), or the exact version and
// profile (type 3, or a major of 3 and above; at least 3.0).
struct ContextAsk {
    bool by_version = false;
    unsigned major = 0, minor = 0;
    bool core_profile = false;
    bool debug = false;
    bool operator==(const ContextAsk&) const = default;
};
ContextAsk context_ask(const retro_hw_render_callback& request);

// Makes the context current on this thread with a framebuffer of that size, installs it in the
// slot and calls the core's context_reset. The error texts are the user's.
tl::expected<void, std::string> create_context(const retro_hw_render_callback& request,
                                               std::uint32_t width, std::uint32_t height,
                                               Platform platform);

// The framebuffer the core draws into (0 before there is one); handed to the core.
std::uintptr_t current_framebuffer();
// An entry point of the context's OpenGL (or its platform's), null when missing.
retro_proc_address_t get_proc_address(const char* name);

// Whether this thread's slot holds a context.
bool is_active();
// Remakes the framebuffer when either side is asked larger; it never shrinks. A failure is
// logged and the old size kept, so the next call tries again.
void grow_framebuffer(std::uint32_t width, std::uint32_t height);
// The framebuffer's size (0 x 0 without a context).
std::pair<std::uint32_t, std::uint32_t> framebuffer_size();

// The frame the core drew: the overlap of its size and the framebuffer's, top row first, each
// pixel 0xFFRRGGBB. Answers the size it read (0 x 0 without a context); `pixels` holds exactly
// that many.
std::pair<std::uint32_t, std::uint32_t> read_frame(std::uint32_t width, std::uint32_t height,
                                                   std::vector<std::uint32_t>& pixels);

// The core's context current again (play: before every core call; the output switches to its
// own for presenting).
void make_current();
// The core's context_destroy, with its context current: before the game is unloaded.
void destroy_for_core();
// No context current, the context deleted, the slot empty (after retro_deinit).
void release();

// Tests: every lookup of get_proc_address (the player's own included) goes through this first;
// null from it means missing. Null restores the platform's lookup.
using Lookup = void* (*)(const char* name, void* (*platform)(const char*));
void set_lookup(Lookup lookup);

} // namespace vt::retro_player::gl
