// The OpenGL context for cores that draw with it, on Mesa's llvmpipe through EGL surfaceless (no
// display needed): the request, the versions and profiles, the framebuffer's attachments, the
// read-back with its flip and clipping, growing, the error texts through an injected lookup, and
// the core's context_destroy with its context current.
#include "../support/logged_folder.h"
#include "gl/gl.h"
#include "log/log.h"

#include <EGL/egl.h>
#include <GL/glcorearb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace gl = vt::retro_player::gl;

// The type is libretro's number: 1 is OpenGL, 3 is OpenGL core, 6 is Vulkan. The rest of the
// struct is zeroed, so a request has no reset or destroy callback unless the test sets one.
retro_hw_render_callback request(unsigned type, unsigned major, unsigned minor, bool depth = false,
                                 bool stencil = false, bool bottom_left = false) {
    retro_hw_render_callback r{};
    r.context_type = static_cast<retro_hw_context_type>(type);
    r.version_major = major;
    r.version_minor = minor;
    r.depth = depth;
    r.stencil = stencil;
    r.bottom_left_origin = bottom_left;
    return r;
}

// Goes through the module's own lookup, the same function a core is given. T must match the entry
// point's real signature, since the cast checks nothing.
template <typename T> T entry(const char* name) {
    return reinterpret_cast<T>(gl::get_proc_address(name));
}

class Gl : public vt::player_test::LoggedFolder {
  protected:
    Gl() : LoggedFolder("vt-retro-gl") {}
    // The context is released first, then the lookup is put back so that a test's substitute
    // doesn't reach the next one. The base class comes last, after the module is done with the
    // folder's log.
    void TearDown() override {
        gl::release();
        gl::set_lookup(nullptr);
        LoggedFolder::TearDown();
    }
    // A failed ASSERT_TRUE only leaves this helper, and the calling test goes on without a
    // context.
    void create(const retro_hw_render_callback& r, std::uint32_t w, std::uint32_t h) {
        const auto made = gl::create_context(r, w, h, gl::Platform::Egl);
        ASSERT_TRUE(made) << made.error();
        ASSERT_TRUE(gl::is_active());
    }
    static GLint integer(GLenum name) {
        // OpenGL leaves the output alone when a query fails, so -1 shows up as a wrong value
        // instead of random memory.
        GLint value = -1;
        entry<PFNGLGETINTEGERVPROC>("glGetIntegerv")(name, &value);
        return value;
    }
    // Asks about whichever framebuffer is bound, so it relies on create_context() leaving its own
    // one bound.
    static GLint attachment(GLenum point, GLenum what) {
        GLint value = -1;
        entry<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
            "glGetFramebufferAttachmentParameteriv")(GL_FRAMEBUFFER, point, what, &value);
        return value;
    }
    // One row of the framebuffer (OpenGL's row, 0 at the bottom) in a colour.
    static void clear_row(GLint row, float r, float g, float b) {
        const auto scissor = entry<PFNGLSCISSORPROC>("glScissor");
        const auto colour = entry<PFNGLCLEARCOLORPROC>("glClearColor");
        const auto clear = entry<PFNGLCLEARPROC>("glClear");
        // glClear respects the scissor box, which is what limits it to one row. The box is wider
        // than any framebuffer used here, and the test is switched off again so that later work
        // covers the whole framebuffer.
        entry<PFNGLENABLEPROC>("glEnable")(GL_SCISSOR_TEST);
        scissor(0, row, 10000, 1);
        colour(r, g, b, 0.5f); // the alpha read back is 255 whatever is drawn
        clear(GL_COLOR_BUFFER_BIT);
        entry<PFNGLDISABLEPROC>("glDisable")(GL_SCISSOR_TEST);
    }
};

TEST(GlRequest, WhatTheContextIsAskedFor) {
    struct Case {
        retro_hw_render_callback r;
        gl::ContextAsk ask;
    };
    auto debug = request(3, 4, 1);
    debug.debug_context = true;
    for (const Case& c : {
             Case{request(1, 2, 1), {false, 2, 1, false, false}}, // the default context
             Case{request(1, 0, 0), {false, 0, 0, false, false}},
             Case{request(3, 0, 0), {true, 3, 0, true, false}}, // core at 0.0: 3.0 core
             Case{request(3, 3, 3), {true, 3, 3, true, false}},
             Case{request(1, 4, 5), {true, 4, 5, false, false}}, // 4.5 compatibility
             Case{debug, {true, 4, 1, true, true}},
         })
        EXPECT_EQ(gl::context_ask(c.r), c.ask) << c.r.context_type << " " << c.r.version_major;
}

TEST_F(Gl, OnlyOpenGlRequestsAreAccepted) {
    auto vulkan = request(RETRO_HW_CONTEXT_VULKAN, 1, 0);
    EXPECT_FALSE(gl::accept_hw_render(vulkan));
    // A refused request is left as it was; only an accepted one gets the two function pointers
    // checked below.
    EXPECT_EQ(vulkan.get_proc_address, nullptr);
    auto core = request(3, 3, 3, true, false, true);
    EXPECT_TRUE(gl::accept_hw_render(core));
    EXPECT_EQ(core.get_current_framebuffer, &gl::current_framebuffer);
    EXPECT_EQ(core.get_proc_address, &gl::get_proc_address);
    auto plain = request(1, 2, 1);
    EXPECT_TRUE(gl::accept_hw_render(plain));
    const std::string text = log_text();
    EXPECT_NE(text.find("hardware rendering: context type 6 isn't available\n"), std::string::npos);
    EXPECT_NE(text.find("hardware rendering: OpenGL core 3.3 (depth true, stencil false, "
                        "bottom-left origin true)\n"),
              std::string::npos);
    EXPECT_NE(text.find("hardware rendering: OpenGL 2.1 (depth false, stencil false, "
                        "bottom-left origin false)\n"),
              std::string::npos);
}

TEST_F(Gl, ContextsOfEachVersionAndProfile) {
    struct Case {
        retro_hw_render_callback r;
        bool core_profile;
        GLint at_least_major, at_least_minor;
    };
    for (const Case& c :
         {Case{request(1, 2, 1), false, 2, 1}, Case{request(3, 0, 0), false, 3, 0},
          Case{request(3, 3, 3), true, 3, 3}, Case{request(1, 4, 5), false, 4, 5}}) {
        create(c.r, 0, 0);
        const GLint major = integer(GL_MAJOR_VERSION), minor = integer(GL_MINOR_VERSION);
        // A driver may answer with a newer compatible version, so the request is a lower bound:
        // 4.5 is fine for 3.3, but 3.2 isn't.
        EXPECT_TRUE(major > c.at_least_major ||
                    (major == c.at_least_major && minor >= c.at_least_minor))
            << major << "." << minor;
        // Profiles exist from OpenGL 3.2 on, so the mask isn't asked for below that. For the same
        // reason the core request at 0.0, made as 3.0, expects no core bit.
        if (major > 3 || (major == 3 && minor >= 2)) {
            const GLint profile = integer(GL_CONTEXT_PROFILE_MASK);
            EXPECT_EQ((profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0, c.core_profile)
                << c.r.version_major << "." << c.r.version_minor;
        }
        // 0 x 0 counts as 1 x 1, and the core draws into the published framebuffer.
        EXPECT_EQ(gl::framebuffer_size(), (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
        EXPECT_NE(gl::current_framebuffer(), 0u);
        EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(gl::current_framebuffer()));
        gl::release();
        EXPECT_FALSE(gl::is_active());
        EXPECT_EQ(gl::current_framebuffer(), 0u);
    }
    EXPECT_NE(log_text().find("OpenGL "), std::string::npos);
    EXPECT_NE(log_text().find(" on llvmpipe"), std::string::npos) << log_text();
}

// Depth alone gives 24 bits, and depth with stencil gives 24 and 8. Stencil without depth gives no
// attachment at all, which is why the stencil check goes by stencil_bits and not by the requested
// flag.
TEST_F(Gl, DepthAndStencilAttachments) {
    struct Case {
        bool depth, stencil;
        GLint depth_bits, stencil_bits;
    };
    for (const Case& c : {Case{true, true, 24, 8}, Case{true, false, 24, 0},
                          Case{false, true, 0, 0}, Case{false, false, 0, 0}}) {
        create(request(3, 3, 3, c.depth, c.stencil), 32, 16);
        const GLint depth_type =
            attachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE);
        EXPECT_EQ(depth_type, c.depth ? GL_RENDERBUFFER : GL_NONE) << c.depth << c.stencil;
        // The size may only be asked of an attachment that exists; otherwise the query fails and
        // the helper answers -1.
        if (c.depth) {
            EXPECT_EQ(attachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE),
                      c.depth_bits);
        }
        const GLint stencil_type =
            attachment(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE);
        EXPECT_EQ(stencil_type, c.stencil_bits ? GL_RENDERBUFFER : GL_NONE) << c.depth << c.stencil;
        gl::release();
    }
    EXPECT_NE(log_text().find("hardware rendering: framebuffer 32\u00D716\n"), std::string::npos);
}

// The two coloured rows tell the orientations apart. With a bottom-left origin OpenGL's row 479 is
// the picture's top, so the first pixel is red. Without it row 0 is already the top, so nothing is
// flipped and the first pixel is green.
TEST_F(Gl, FramesAreReadTopRowFirstAndClipped) {
    for (const bool bottom_left : {true, false}) {
        create(request(3, 3, 3, false, false, bottom_left), 640, 480);
        clear_row(479, 1, 0, 0); // OpenGL's top row red, its bottom row green
        clear_row(0, 0, 1, 0);
        // Starts with the wrong size and stale values, which the read must replace.
        std::vector<std::uint32_t> pixels(5, 7);
        EXPECT_EQ(gl::read_frame(640, 480, pixels),
                  (std::pair<std::uint32_t, std::uint32_t>{640, 480}));
        ASSERT_EQ(pixels.size(), 640u * 480u);
        // A core with the bottom-left origin drew its top row at 479.
        EXPECT_EQ(pixels.front(), bottom_left ? 0xFFFF0000u : 0xFF00FF00u);
        EXPECT_EQ(pixels.back(), bottom_left ? 0xFF00FF00u : 0xFFFF0000u);
        // Larger than the framebuffer: only the overlap, its size answered.
        EXPECT_EQ(gl::read_frame(800, 300, pixels),
                  (std::pair<std::uint32_t, std::uint32_t>{640, 300}));
        EXPECT_EQ(pixels.size(), 640u * 300u);
        gl::release();
    }
    // With no context the answer is a size of 0 x 0.
    std::vector<std::uint32_t> none(3, 1);
    EXPECT_EQ(gl::read_frame(4, 4, none), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
}

// Whatever order the driver reads in, a frame is what a bare blue-first read of the same
// rectangle gives, turned for a bottom-left origin and made opaque: every byte differs in the
// picture, odd sizes leave a middle row and a short run at each row's end.
TEST_F(Gl, FramesMatchABareReadOfTheFramebuffer) {
    struct Case {
        std::uint32_t fb_w, fb_h, frame_w, frame_h;
    };
    // Fetched once, before the first context is made, and used with all ten: function pointers
    // from EGL aren't tied to one context.
    const auto texture_image = entry<PFNGLTEXSUBIMAGE2DPROC>("glTexSubImage2D");
    const auto bind_texture = entry<PFNGLBINDTEXTUREPROC>("glBindTexture");
    const auto bind_framebuffer = entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    const auto read_pixels = entry<PFNGLREADPIXELSPROC>("glReadPixels");
    for (const bool bottom_left : {true, false})
        for (const Case& c : {Case{640, 480, 640, 480}, Case{37, 5, 37, 5}, Case{64, 64, 30, 7},
                              Case{3, 2, 10, 10}, Case{1, 1, 1, 1}}) {
            SCOPED_TRACE(std::to_string(c.fb_w) + "x" + std::to_string(c.fb_h) + " reading " +
                         std::to_string(c.frame_w) + "x" + std::to_string(c.frame_h) +
                         (bottom_left ? " bottom-left" : " top-left"));
            create(request(3, 3, 3, false, false, bottom_left), c.fb_w, c.fb_h);
            std::vector<std::uint8_t> picture(std::size_t{c.fb_w} * c.fb_h * 4);
            // Scatters the values so that a swapped channel, row or column shows up, yet gives the
            // same picture on each run. Byte 1, for example, is 2654435761 >> 13 = 324027, whose
            // low byte is 0xBB.
            for (std::size_t i = 0; i < picture.size(); ++i)
                picture[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
            // The framebuffer's colour attachment is a texture, so its name can be asked for and
            // the picture uploaded straight into it, with no drawing that could alter the bytes.
            bind_texture(GL_TEXTURE_2D,
                         static_cast<GLuint>(attachment(GL_COLOR_ATTACHMENT0,
                                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME)));
            // Four bytes per pixel keep rows of any width on OpenGL's default 4-byte alignment, so
            // odd widths need no padding.
            texture_image(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(c.fb_w),
                          static_cast<GLsizei>(c.fb_h), GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
            // Only the overlap can be read: a 10 x 10 frame from a 3 x 2 framebuffer gives 3 x 2.
            const std::uint32_t w = std::min(c.fb_w, c.frame_w), h = std::min(c.fb_h, c.frame_h);
            std::vector<std::uint32_t> bare(std::size_t{w} * h);
            bind_framebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(gl::current_framebuffer()));
            // Blue-first bytes read as a little-endian 32-bit value give 0xAARRGGBB, the layout of
            // the frame's pixels.
            read_pixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA,
                        GL_UNSIGNED_BYTE, bare.data());
            std::vector<std::uint32_t> expected(bare.size());
            // For a bottom-left origin the rows are turned within the overlap, not within the
            // framebuffer: with h = 7, output row 0 comes from OpenGL's row 6 even when the
            // framebuffer has 64 rows.
            for (std::uint32_t j = 0; j < h; ++j)
                for (std::uint32_t i = 0; i < w; ++i)
                    expected[std::size_t{j} * w + i] =
                        bare[std::size_t{bottom_left ? h - 1 - j : j} * w + i] | 0xFF000000u;
            std::vector<std::uint32_t> pixels;
            EXPECT_EQ(gl::read_frame(c.frame_w, c.frame_h, pixels),
                      (std::pair<std::uint32_t, std::uint32_t>{w, h}));
            EXPECT_EQ(pixels, expected);
            gl::release();
        }
}

TEST_F(Gl, TheFramebufferOnlyGrows) {
    create(request(1, 2, 1), 640, 480);
    gl::grow_framebuffer(320, 200); // smaller: kept
    EXPECT_EQ(gl::framebuffer_size(), (std::pair<std::uint32_t, std::uint32_t>{640, 480}));
    const auto before = gl::current_framebuffer();
    // Each side grows on its own: the height stays at 480, the larger of 480 and 100.
    gl::grow_framebuffer(800, 100); // wider only: the width grows
    EXPECT_EQ(gl::framebuffer_size(), (std::pair<std::uint32_t, std::uint32_t>{800, 480}));
    EXPECT_NE(gl::current_framebuffer(), 0u);
    (void)before;
    gl::release();
    gl::grow_framebuffer(1000, 1000); // no context: nothing
    EXPECT_EQ(gl::framebuffer_size(), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
}

// Lookups that lose one name, or answer a framebuffer status of their own.
void* without_attributes(const char* name, void* (*platform)(const char*)) {
    // Hides only this name and passes the others on, so creation gets exactly as far as its first
    // need for it.
    return std::strcmp(name, "eglCreateContext") == 0 ? nullptr : platform(name);
}
void* without_framebuffers(const char* name, void* (*platform)(const char*)) {
    return std::strcmp(name, "glGenFramebuffers") == 0 ? nullptr : platform(name);
}
// Stands in for glCheckFramebufferStatus. The constant is 0x8CD6, the number the error text must
// show.
GLenum incomplete(GLenum) {
    return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
}
void* with_incomplete(const char* name, void* (*platform)(const char*)) {
    return std::strcmp(name, "glCheckFramebufferStatus") == 0 ? reinterpret_cast<void*>(&incomplete)
                                                              : platform(name);
}

// Each case stops creation at a different need: the context, an entry point, the finished
// framebuffer. None of them calls release(), so a failed create_context() has to clean up after
// itself before the next case.
TEST_F(Gl, TheErrorTexts) {
    struct Case {
        gl::Lookup lookup;
        retro_hw_render_callback r;
        const char* error;
    };
    for (const Case& c : {
             Case{without_attributes, request(3, 3, 3), "OpenGL 3.3 isn't available"},
             Case{without_framebuffers, request(1, 2, 1), "OpenGL has no glGenFramebuffers"},
             Case{with_incomplete, request(1, 2, 1),
                  "the OpenGL framebuffer isn't usable (0x8cd6)"},
         }) {
        gl::set_lookup(c.lookup);
        const auto made = gl::create_context(c.r, 64, 64, gl::Platform::Egl);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error(), c.error);
        EXPECT_FALSE(gl::is_active());
        EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT); // nothing made is left current
    }
    // A type 1 request below 3.0 never needs the attribute entry point.
    gl::set_lookup(without_attributes);
    create(request(1, 2, 1), 8, 8);
}

// The core's callbacks are plain functions with no context argument, so they can only report
// through globals.
int resets = 0;
bool destroyed_with_context = false;
void on_reset() {
    ++resets;
}
void on_destroy() {
    // Starts out false, so the test also fails if the callback isn't called at all.
    destroyed_with_context = eglGetCurrentContext() != EGL_NO_CONTEXT;
}

TEST_F(Gl, TheCoreResetsAndDestroysWithItsContextCurrent) {
    auto r = request(3, 3, 3);
    r.context_reset = on_reset;
    r.context_destroy = on_destroy;
    create(r, 16, 16);
    EXPECT_EQ(resets, 1);
    // Takes the context away on purpose: destroy_for_core() has to make it current again before
    // calling the core, which still needs it to free its OpenGL objects.
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    gl::destroy_for_core();
    EXPECT_TRUE(destroyed_with_context);
    gl::release();
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

} // namespace
