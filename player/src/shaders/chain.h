// Our slang preset runtime on OpenGL 3.3: a preset's passes compiled and linked, drawn once a
// presented frame into framebuffers of their scale, the last one's picture handed back for the
// output to copy to the screen. Pictures keep their top row first in memory throughout (the
// game frame's upload order), so no pass needs to know about OpenGL's bottom-left origin.
//
// Main thread only, with the context current that made the chain.
#pragma once

#include "shaders/gl_functions.h"
#include "shaders/preset.h"

#include <tl/expected.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vt::retro_player::shaders {

struct FrameOptions {
    GLuint texture = 0; // the game frame, rows from the top
    std::uint32_t width = 0, height = 0;
    std::uint32_t viewport_width = 1, viewport_height = 1;
    std::array<float, 16> mvp{}; // column-major, for the last pass
    std::uint64_t frame_count = 0;
    std::int32_t frame_direction = 1; // -1 while rewinding
    std::uint32_t rotation = 0;       // quarter turns
    float original_aspect = 1;
    std::uint32_t frame_time_delta = 0; // microseconds
};

// The matrix that maps the unit square onto clip space, turned by quarter turns.
std::array<float, 16> quarter_turn_mvp(std::uint32_t quarter_turns);

struct Picture {
    GLuint framebuffer = 0;
    GLuint texture = 0;
    std::uint32_t width = 0, height = 0;
};

class Chain {
  public:
    // Compiles (through the disk cache `cache`, empty for none) and links every pass, reads the
    // look-up textures. The context must be current.
    static tl::expected<std::unique_ptr<Chain>, std::string>
    create(const Preset& preset, void* (*lookup)(const char*), const std::string& cache);
    ~Chain();
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    // One frame through every pass; the picture is the last pass's framebuffer.
    tl::expected<Picture, std::string> run(const FrameOptions& frame);

    // Whether every stage came from the disk cache.
    bool from_cache() const { return from_cache_; }
    const GlFunctions& gl() const { return gl_; }

    struct Target {
        GLuint framebuffer = 0, texture = 0;
        std::uint32_t width = 0, height = 0;
        GLenum format = 0;
    };
    struct Binding;
    struct Pass;
    struct Lut {
        std::string name;
        GLuint texture = 0;
        std::uint32_t width = 0, height = 0;
        GLuint sampler = 0;
    };

  private:
    Chain() = default;
    tl::expected<void, std::string> ensure(Target& target, std::uint32_t width,
                                           std::uint32_t height, GLenum format);
    void release(Target& target);
    GLuint sampler(bool linear, bool mipmap, Wrap wrap);

    GlFunctions gl_;
    std::vector<std::unique_ptr<Pass>> passes_;
    std::vector<Lut> luts_;
    std::vector<Target> outputs_, feedback_;
    std::vector<bool> feedback_used_;
    std::deque<Target> history_; // history_[0] is the frame before this one
    std::size_t history_used_ = 0;
    std::array<GLuint, 16> samplers_{};
    GLuint vertex_array_ = 0, vertex_buffer_ = 0, read_framebuffer_ = 0;
    GLint max_texture_size_ = 4096;
    bool from_cache_ = false;
};

} // namespace vt::retro_player::shaders
