/*
 * Gives a libretro core an off-screen OpenGL context and a framebuffer object to draw into, and
 * reads the drawn frames back as 32-bit pixels. accept_hw_render puts the callbacks into the
 * core's request; create_context then starts SDL or EGL, looks up the entry points, builds the
 * framebuffer and moves the finished GlContext into the slot before it calls the core's
 * context_reset. The slot belongs to one thread, while the framebuffer id, the injected lookup and
 * the lookup platform are atomics shared by the whole process. At the end destroy_for_core has to
 * come before release, since the core's context_destroy needs a context that still exists.
 */
#include "gl/gl.h"

#include "log/log.h"

#include <base/text.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>

namespace vt::retro_player::gl {

namespace {

// The entry points the player calls: the framebuffer ones in the order they are looked up (the
// first missing one names the failure), then the basic ones.
#define VT_GL_FRAMEBUFFER_FUNCTIONS(X)                                                             \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                                 \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                                 \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                                       \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                                   \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                               \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                               \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                                         \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)                                 \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                           \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                                         \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                           \
    X(PFNGLGETSTRINGPROC, glGetString)                                                             \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                                         \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                                         \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                                           \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                                     \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                                   \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                                         \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                                           \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)

// One pointer for each entry in the list above. The same list drives the lookup in create_context,
// so an entry added there is declared, looked up and checked for null without further edits.
struct Functions {
#define VT_DECLARE(type, name) type name = nullptr;
    VT_GL_FRAMEBUFFER_FUNCTIONS(VT_DECLARE)
#undef VT_DECLARE
};

// Everything one context owns, with either the SDL or the EGL handles in use, according to
// platform. The handles are plain values and there is no destructor, so a copy or a move leaves
// two holders of the same context and only destroy() gives it up.
struct GlContext {
    Platform platform = Platform::Egl;
    SDL_Window* window = nullptr; // Sdl
    SDL_GLContext sdl_context = nullptr;
    EGLDisplay display = EGL_NO_DISPLAY; // Egl
    EGLContext egl_context = EGL_NO_CONTEXT;
    std::uint32_t width = 0, height = 0;
    Functions f;
    // A copy of the core's request: its depth, stencil and origin flags and its context_reset and
    // context_destroy are still read long after create_context has returned.
    retro_hw_render_callback request{};
    // Names within this context. The renderbuffer stays 0 when the core asked for no depth.
    GLuint framebuffer = 0, texture = 0, renderbuffer = 0;
    // The driver keeps the framebuffer in red-first byte order and hands it out that way with a
    // plain copy, where blue-first costs it a slow per-pixel swap: the frame is then read red
    // first and its red and blue swapped here, in the same pass that sets the alpha.
    bool read_red_first = false;
};

thread_local std::optional<GlContext> slot;
// Kept apart from the slot so that the callback handed to the core can answer without a context,
// with 0, and from any thread.
std::atomic<std::uintptr_t> framebuffer_id{0};
std::atomic<Lookup> injected{nullptr};
// Set by create_context before it starts the platform, because start_sdl and start_egl already go
// through lookup().
std::atomic<Platform> lookup_platform{Platform::Egl};

void* platform_lookup(const char* name) {
    if (lookup_platform.load() == Platform::Sdl) return SDL_GL_GetProcAddress(name);
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void* lookup(const char* name) {
    if (!name) return nullptr;
    // Loaded once into a local, so a set_lookup on another thread can't change the pointer between
    // the test and the call. The injected function is given platform_lookup as well and can pass
    // on the names it doesn't want to answer itself.
    if (const Lookup l = injected.load()) return l(name, platform_lookup);
    return platform_lookup(name);
}

std::string version_text(unsigned major, unsigned minor) {
    return std::to_string(major) + "." + std::to_string(minor);
}

// Needs the context current. glGetString may answer null, which becomes an empty string here
// rather than a std::string built from null.
std::string gl_text(const Functions& f, GLenum name) {
    const auto* text = reinterpret_cast<const char*>(f.glGetString(name));
    return text ? retro_common::text::lossy_utf8(text) : std::string();
}

// Takes a context in any stage of being made, as the start functions can stop halfway, so each
// handle is tested before use. The framebuffer, texture and renderbuffer aren't deleted one by
// one: they belong to the context and go with it.
void destroy(GlContext& c) {
    if (c.platform == Platform::Sdl) {
        if (c.sdl_context) {
            // The context is let go before it is deleted, and the window goes last because the
            // context was made for it.
            SDL_GL_MakeCurrent(c.window, nullptr);
            SDL_GL_DeleteContext(c.sdl_context);
        }
        if (c.window) SDL_DestroyWindow(c.window);
    } else if (c.display != EGL_NO_DISPLAY) {
        // EGL puts off destroying a context while it is current on a thread, so it is released
        // first.
        eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (c.egl_context != EGL_NO_CONTEXT) eglDestroyContext(c.display, c.egl_context);
    }
    c.sdl_context = nullptr;
    c.window = nullptr;
    c.egl_context = EGL_NO_CONTEXT;
}

// Leaves the context current on success. On an error it returns with whatever it has made still in
// c, and the caller's Undo cleans that up.
tl::expected<void, std::string> start_sdl(GlContext& c, const ContextAsk& ask) {
    // SDL keeps these attributes globally, so values set for another window would otherwise carry
    // over into this one. The buffer sizes must be set before SDL_CreateWindow, which picks the
    // window's pixel format from them.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The size hardly matters: the core draws into the framebuffer object, and the window is there
    // because SDL needs one to make a context.
    c.window = SDL_CreateWindow("VantrelGL", 0, 0, 16, 16,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (!c.window) return tl::unexpected(std::string("couldn't make a window for OpenGL"));
    if (ask.by_version) {
        // Asking for a version relies on this GLX entry point. The check goes through lookup(), so
        // an injected lookup that answers null for the name leads to this error too.
        if (!lookup("glXCreateContextAttribsARB"))
            return tl::unexpected("OpenGL " + version_text(ask.major, ask.minor) +
                                  " isn't available");
        // Read by SDL_GL_CreateContext, so they have to be set before that call. Without
        // by_version they keep their reset values and the driver chooses the version.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, static_cast<int>(ask.major));
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, static_cast<int>(ask.minor));
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                            ask.core_profile ? SDL_GL_CONTEXT_PROFILE_CORE
                                             : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, ask.debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    }
    c.sdl_context = SDL_GL_CreateContext(c.window);
    if (!c.sdl_context) {
        if (ask.by_version)
            return tl::unexpected("this PC's graphics driver can't do OpenGL " +
                                  version_text(ask.major, ask.minor));
        return tl::unexpected(std::string("couldn't start OpenGL"));
    }
    if (SDL_GL_MakeCurrent(c.window, c.sdl_context) != 0)
        return tl::unexpected(std::string("couldn't start OpenGL"));
    return {};
}

// The counterpart of start_sdl, with the same contract: current on success, and on an error the
// display and context made so far are left in c for Undo.
tl::expected<void, std::string> start_egl(GlContext& c, const ContextAsk& ask) {
    const std::string no_opengl = "this PC's graphics driver has no OpenGL";
    // An extension function, so it is fetched at run time; without it the surfaceless platform
    // can't be asked for at all.
    const auto platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!platform_display) return tl::unexpected(no_opengl);
    c.display = platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    // The order matters: a display must be initialized before it is used. eglBindAPI then selects
    // desktop OpenGL for this thread, because EGL starts out with OpenGL ES and eglCreateContext
    // follows the bound API.
    if (c.display == EGL_NO_DISPLAY || !eglInitialize(c.display, &major, &minor) ||
        !eglBindAPI(EGL_OPENGL_API))
        return tl::unexpected(no_opengl);
    // No surface ever: a context without a configuration where the display allows it, else any
    // configuration that renders OpenGL.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    // The query can answer null, which is treated like a missing extension and leads to the search
    // for a configuration.
    const char* extensions = eglQueryString(c.display, EGL_EXTENSIONS);
    if (!extensions || !std::strstr(extensions, "EGL_KHR_no_config_context")) {
        // The surface type has to be given as 0: when left out it defaults to window support,
        // which would rule out configurations that can't draw to windows.
        const EGLint wanted[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_NONE};
        EGLint configs = 0;
        // The call can succeed and still match nothing, so the count is checked as well.
        if (!eglChooseConfig(c.display, wanted, &config, 1, &configs) || configs < 1)
            return tl::unexpected(no_opengl);
    }
    std::vector<EGLint> attributes;
    if (ask.by_version) {
        if (!lookup("eglCreateContext"))
            return tl::unexpected("OpenGL " + version_text(ask.major, ask.minor) +
                                  " isn't available");
        // Pairs of name and value. For a core asking for 3.3 core without debug they come to major
        // 3, minor 3, the core profile bit and debug false.
        attributes = {EGL_CONTEXT_MAJOR_VERSION,
                      static_cast<EGLint>(ask.major),
                      EGL_CONTEXT_MINOR_VERSION,
                      static_cast<EGLint>(ask.minor),
                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                      ask.core_profile ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT
                                       : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                      EGL_CONTEXT_OPENGL_DEBUG,
                      ask.debug ? EGL_TRUE : EGL_FALSE};
    }
    // EGL reads the list up to this end mark. Without by_version it is the only element, which
    // asks for a default context.
    attributes.push_back(EGL_NONE);
    c.egl_context = eglCreateContext(c.display, config, EGL_NO_CONTEXT, attributes.data());
    if (c.egl_context == EGL_NO_CONTEXT) {
        if (ask.by_version)
            return tl::unexpected("this PC's graphics driver can't do OpenGL " +
                                  version_text(ask.major, ask.minor));
        return tl::unexpected(std::string("couldn't start OpenGL"));
    }
    if (!eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.egl_context))
        return tl::unexpected(std::string("couldn't start OpenGL"));
    return {};
}

// Builds the colour texture, the optional depth buffer and the framebuffer joining them, after
// deleting the previous set. The context must be current. On success the new framebuffer is left
// bound, and its id and size are published only then. The old picture isn't carried over, and the
// id may differ, so the core has to ask current_framebuffer again.
tl::expected<void, std::string> make_framebuffer(GlContext& c, std::uint32_t width,
                                                 std::uint32_t height) {
    // A side of 0 would give an attachment without storage and an incomplete framebuffer, so 0 x 0
    // becomes 1 x 1.
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    const Functions& f = c.f;
    // 0 means this is the first call for the context and there is nothing to delete.
    if (c.framebuffer != 0) {
        f.glDeleteFramebuffers(1, &c.framebuffer);
        f.glDeleteTextures(1, &c.texture);
        if (c.renderbuffer != 0) f.glDeleteRenderbuffers(1, &c.renderbuffer);
        // Cleared so that no deleted name is used again; the renderbuffer in particular isn't set
        // below when no depth is wanted.
        c.framebuffer = c.texture = c.renderbuffer = 0;
    }
    f.glGenTextures(1, &c.texture);
    f.glBindTexture(GL_TEXTURE_2D, c.texture);
    // The null pointer reserves storage without filling it, so the contents are undefined until
    // the core draws.
    f.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width),
                   static_cast<GLsizei>(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mipmaps, and this texture has a single level; with that
    // filter it would count as incomplete when sampled.
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f.glBindTexture(GL_TEXTURE_2D, 0);
    f.glGenFramebuffers(1, &c.framebuffer);
    f.glBindFramebuffer(GL_FRAMEBUFFER, c.framebuffer);
    f.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c.texture, 0);
    // A stencil comes only along with depth, packed into the same 24 + 8 bit buffer and attached
    // at the combined point. A request for stencil alone gets neither.
    if (c.request.depth) {
        const bool stencil = c.request.stencil;
        f.glGenRenderbuffers(1, &c.renderbuffer);
        f.glBindRenderbuffer(GL_RENDERBUFFER, c.renderbuffer);
        f.glRenderbufferStorage(GL_RENDERBUFFER,
                                stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24,
                                static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        f.glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                    stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                    GL_RENDERBUFFER, c.renderbuffer);
        f.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    const GLenum status = f.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", status);
        return tl::unexpected("the OpenGL framebuffer isn't usable (" + std::string(text) + ")");
    }
    GLint read_format = 0, read_type = 0;
    // These two answers describe the framebuffer bound for reading, so they are asked after the
    // new one is bound and found complete.
    f.glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &read_format);
    f.glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &read_type);
    // Exactly this pair means a red-first read needs no conversion. Any other answer falls back to
    // reading blue first, which already has the byte order the player wants.
    c.read_red_first = read_format == GL_RGBA && read_type == GL_UNSIGNED_BYTE;
    framebuffer_id = c.framebuffer;
    c.width = width;
    c.height = height;
    log::write_line("hardware rendering: framebuffer " + std::to_string(width) + "\u00D7" +
                    std::to_string(height));
    return {};
}

// Pixels as read into 0xFFRRGGBB, four at a time: the alpha set, and when read red first, the
// red and blue bytes swapped.
using Four = std::uint32_t __attribute__((vector_size(16)));

// Works on one pixel or on four at once, since the vector type applies the same operators to each
// element. Red first, the bytes 11 22 33 80 are read on a little-endian machine as 0x80332211:
// green stays, 33 moves down, 11 moves up and the alpha is forced, giving 0xFF112233. Blue first,
// only the alpha changes.
template <bool RedFirst, typename T> T opaque(T p) {
    if constexpr (RedFirst)
        return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16) | 0xFF000000u;
    else
        return p | 0xFF000000u;
}

template <bool RedFirst> void opaque_row(std::uint32_t* row, std::size_t count) {
    std::size_t i = 0;
    // Ten pixels make two groups of four, and the loop below finishes indexes 8 and 9.
    for (; i + 4 <= count; i += 4) {
        Four p;
        // Copied through memcpy because a row can start at any pixel, while a direct load of the
        // vector type would need 16-byte alignment.
        std::memcpy(&p, row + i, sizeof p);
        p = opaque<RedFirst>(p);
        std::memcpy(row + i, &p, sizeof p);
    }
    for (; i < count; ++i)
        row[i] = opaque<RedFirst>(row[i]);
}

// Two rows exchanged while made opaque: the bottom-up frame turned in place, each row touched
// once.
template <bool RedFirst> void opaque_swap(std::uint32_t* a, std::uint32_t* b, std::size_t count) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Four p, q;
        std::memcpy(&p, a + i, sizeof p);
        std::memcpy(&q, b + i, sizeof q);
        // Both groups are already in locals, so writing them back crosswise can't overwrite pixels
        // that are still to be read.
        p = opaque<RedFirst>(p);
        q = opaque<RedFirst>(q);
        std::memcpy(a + i, &q, sizeof q);
        std::memcpy(b + i, &p, sizeof p);
    }
    for (; i < count; ++i) {
        const std::uint32_t p = opaque<RedFirst>(a[i]);
        a[i] = opaque<RedFirst>(b[i]);
        b[i] = p;
    }
}

// Runs once over the whole frame, which must be tightly packed with w pixels to a row. Running it
// twice would undo the turn and the red-blue swap.
template <bool RedFirst>
void finish_frame(std::uint32_t* pixels, std::uint32_t w, std::uint32_t h, bool turn) {
    if (!turn) {
        // Without turning, row borders don't matter and the frame is treated as one long row,
        // leaving at most three pixels for the slow loop.
        opaque_row<RedFirst>(pixels, std::size_t{w} * h);
        return;
    }
    // Pairs the rows from the outside in: with h = 5, row 0 goes with 4 and row 1 with 3.
    for (std::uint32_t j = 0; j < h / 2; ++j)
        opaque_swap<RedFirst>(pixels + std::size_t{j} * w, pixels + std::size_t{h - 1 - j} * w, w);
    // The middle row of an odd height has no partner but still needs its alpha and colours done,
    // here row 2 of 5. A height of 0 reaches neither step.
    if (h % 2 == 1) opaque_row<RedFirst>(pixels + std::size_t{h / 2} * w, w);
}

void make_current(const GlContext& c) {
    if (c.platform == Platform::Sdl)
        SDL_GL_MakeCurrent(c.window, c.sdl_context);
    else
        eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.egl_context);
}

} // namespace

// Only answers the request and makes no context; that is left to create_context. A refused request
// is returned unchanged.
bool accept_hw_render(retro_hw_render_callback& request) {
    if (request.context_type != RETRO_HW_CONTEXT_OPENGL &&
        request.context_type != RETRO_HW_CONTEXT_OPENGL_CORE) {
        log::write_line("hardware rendering: context type " +
                        std::to_string(static_cast<unsigned>(request.context_type)) +
                        " isn't available");
        return false;
    }
    // Both callbacks can be called before a context exists: the framebuffer one then answers 0.
    request.get_current_framebuffer = current_framebuffer;
    request.get_proc_address = get_proc_address;
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    log::write_line(std::string("hardware rendering: OpenGL") +
                    (request.context_type == RETRO_HW_CONTEXT_OPENGL_CORE ? " core" : "") + " " +
                    version_text(request.version_major, request.version_minor) + " (depth " +
                    flag(request.depth) + ", stencil " + flag(request.stencil) +
                    ", bottom-left origin " + flag(request.bottom_left_origin) + ")");
    return true;
}

// A plain OpenGL request for 2.1 isn't made by version and gets the driver's default context. One
// for 3.3 is made by version with the compatibility profile, and a core request that leaves the
// version at 0.0 becomes 3.0 core.
ContextAsk context_ask(const retro_hw_render_callback& request) {
    ContextAsk ask;
    const bool core = request.context_type == RETRO_HW_CONTEXT_OPENGL_CORE;
    ask.by_version = core || request.version_major >= 3;
    ask.major = request.version_major;
    ask.minor = request.version_minor;
    if (ask.by_version && ask.major < 3) ask.major = 3;
    ask.core_profile = core;
    ask.debug = request.debug_context;
    return ask;
}

// Works on a local GlContext and fills the slot only when everything has succeeded, so after an
// error the slot is as it was before the call.
tl::expected<void, std::string> create_context(const retro_hw_render_callback& request,
                                               std::uint32_t width, std::uint32_t height,
                                               Platform platform) {
    GlContext c;
    c.platform = platform;
    c.request = request;
    lookup_platform = platform;
    const ContextAsk ask = context_ask(request);
    // Whatever fails below leaves nothing made behind.
    struct Undo {
        GlContext& c;
        bool armed = true;
        ~Undo() {
            if (armed) destroy(c);
        }
    } undo{c};
    auto started = platform == Platform::Sdl ? start_sdl(c, ask) : start_egl(c, ask);
    if (!started) return started;
        // The entry points, the first missing one named.
#define VT_LOOK_UP(type, name)                                                                     \
    c.f.name = reinterpret_cast<type>(lookup(#name));                                              \
    if (!c.f.name) return tl::unexpected(std::string("OpenGL has no " #name));
    // Expands to one lookup and one early return for each entry. It comes after the start because
    // the pointers belong to the context that is now current, and before gl_text and
    // make_framebuffer, which call through them.
    VT_GL_FRAMEBUFFER_FUNCTIONS(VT_LOOK_UP)
#undef VT_LOOK_UP
    log::write_line("OpenGL " + gl_text(c.f, GL_VERSION) + " on " + gl_text(c.f, GL_RENDERER) +
                    " (" + gl_text(c.f, GL_VENDOR) + ")");
    if (auto made = make_framebuffer(c, width, height); !made) return made;
    // Disarmed before the handles move into the slot; otherwise Undo would destroy the context the
    // slot has just taken over.
    undo.armed = false;
    slot = std::move(c);
    // Called last: inside it the core may ask for entry points and the framebuffer, so the slot,
    // the id and the current context must all be in place.
    if (slot->request.context_reset) slot->request.context_reset();
    return {};
}

std::uintptr_t current_framebuffer() {
    return framebuffer_id.load();
}

retro_proc_address_t get_proc_address(const char* name) {
    return reinterpret_cast<retro_proc_address_t>(lookup(name));
}

bool is_active() {
    return slot.has_value();
}

// The core's context must be current. Each side grows on its own: at 640 x 480, asking for 320 x
// 512 gives 640 x 512, and asking for 320 x 240 does nothing.
void grow_framebuffer(std::uint32_t width, std::uint32_t height) {
    if (!slot || (width <= slot->width && height <= slot->height)) return;
    const std::uint32_t w = std::max(width, slot->width), h = std::max(height, slot->height);
    const std::uint32_t old_w = slot->width, old_h = slot->height;
    if (auto made = make_framebuffer(*slot, w, h); !made) {
        log::write_line("hardware rendering: " + made.error());
        slot->width = old_w;
        slot->height = old_h;
    }
}

std::pair<std::uint32_t, std::uint32_t> framebuffer_size() {
    if (!slot) return {0, 0};
    return {slot->width, slot->height};
}

// The core's context must be current. The pixels go straight into the caller's vector, which
// finish_frame then corrects in place, so no second buffer is needed.
std::pair<std::uint32_t, std::uint32_t> read_frame(std::uint32_t width, std::uint32_t height,
                                                   std::vector<std::uint32_t>& pixels) {
    if (!slot) return {0, 0};
    const GlContext& c = *slot;
    const Functions& f = c.f;
    // The core shares this context and may have left its own read settings. With a pack buffer
    // bound, the pointer given to glReadPixels would be taken as an offset into that buffer, and a
    // leftover row length or skip would put the rows in the wrong places.
    f.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    f.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    f.glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    f.glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    f.glBindFramebuffer(GL_READ_FRAMEBUFFER, c.framebuffer);
    // Never more than the framebuffer holds: a 640 x 480 frame from a 512 x 512 framebuffer is
    // read as 512 x 480.
    const std::uint32_t w = std::min(width, c.width), h = std::min(height, c.height);
    // Read straight into the frame; a bottom-up one is turned in place afterwards.
    const std::size_t count = std::size_t{w} * h;
    pixels.resize(count);
    if (count > 0)
        f.glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                       c.read_red_first ? GL_RGBA : GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    // Binds both the draw and the read target, so the core finds its framebuffer bound for drawing
    // afterwards.
    f.glBindFramebuffer(GL_FRAMEBUFFER, c.framebuffer);
    // OpenGL hands out the row at y = 0 first. For a core with a bottom-left origin that is the
    // bottom of the picture, so the rows have to be turned; otherwise it is already the top.
    const bool turn = c.request.bottom_left_origin;
    if (c.read_red_first)
        finish_frame<true>(pixels.data(), w, h, turn);
    else
        finish_frame<false>(pixels.data(), w, h, turn);
    return {w, h};
}

void make_current() {
    if (slot) make_current(*slot);
}

// Only tells the core to give up its own objects. The context and the slot stay until release(),
// and a core without the callback is passed over.
void destroy_for_core() {
    if (!slot || !slot->request.context_destroy) return;
    make_current(*slot);
    slot->request.context_destroy();
}

// Does nothing on an empty slot, so a second call is harmless. The id goes back to 0 so that
// current_framebuffer no longer names a framebuffer that went with the context.
void release() {
    if (!slot) return;
    destroy(*slot);
    slot.reset();
    framebuffer_id = 0;
}

void set_lookup(Lookup l) {
    injected = l;
}

} // namespace vt::retro_player::gl
