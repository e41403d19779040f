#pragma once
// What the player benches share: their bare-libmpv floor (libmpv with no Qt Quick, drawing on
// one thread into an offscreen OpenGL framebuffer, with what it saw of mpv's events on the
// way), the clock and wait of their own side, their figures, and their mains' set-up.
#include "frame_timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vt::bench {

inline double p95(std::vector<double> v) {
    return percentile(std::move(v), 0.95);
}

inline qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the event loop until done() holds or timeoutMs pass; says whether it holds.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

// Called before the application is made: the player's picture item draws with OpenGL.
inline void drawWithOpenGl() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

// Called once the application is made: numbers read in C, no sound device.
inline void playSilently() {
    std::setlocale(LC_NUMERIC, "C");
    qputenv("VANTREL_TEST_AO", "null");
}

// Makes name in dir with ffmpeg from a lavfi source and the output options after it; false
// when it couldn't (said on stderr).
inline bool makeClip(const QTemporaryDir& dir, const char* name, const std::string& source) {
    const std::string made = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i " + source + " '" +
                             dir.filePath(name).toStdString() + "'";
    if (std::system(made.c_str()) == 0) return true;
    std::fprintf(stderr, "ffmpeg couldn't make %s\n", name);
    return false;
}

// An OpenGL context current on an offscreen surface, with a 1280x720 framebuffer to draw in.
struct Offscreen {
    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    Offscreen() {
        surface.create();
        context.create();
        context.makeCurrent(&surface);
        fbo = std::make_unique<QOpenGLFramebufferObject>(1280, 720);
    }
    ~Offscreen() {
        fbo.reset();
        context.doneCurrent();
    }
};

// Made with its options set on mpv, then start() on the current OpenGL context.
struct MpvFloor {
    using Clock = std::chrono::steady_clock;

    mpv_handle* mpv = mpv_create();
    mpv_render_context* render = nullptr;
    std::mutex lock;
    std::condition_variable wake;
    bool update = false;
    bool restarted = false; // a playback restart came, the last at restartAt
    Clock::time_point restartAt;
    bool ended = false; // an end-file came, the first at endedAt
    Clock::time_point endedAt;

    // Starts mpv with its render context on the current OpenGL context.
    void start() {
        mpv_initialize(mpv);
        mpv_opengl_init_params gl{MpvFloor::proc, nullptr};
        char api[] = MPV_RENDER_API_TYPE_OPENGL;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_create(&render, mpv, params);
        mpv_render_context_set_update_callback(
            render,
            [](void* self) {
                auto* floor = static_cast<MpvFloor*>(self);
                std::lock_guard l(floor->lock);
                floor->update = true;
                floor->wake.notify_one();
            },
            this);
    }

    void stop() {
        mpv_render_context_free(render);
        mpv_terminate_destroy(mpv);
    }

    static void* proc(void*, const char* name) {
        return reinterpret_cast<void*>(QOpenGLContext::currentContext()->getProcAddress(name));
    }

    // Waits up to 20 ms for mpv to have something to draw.
    void waitUpdate() {
        std::unique_lock l(lock);
        wake.wait_for(l, std::chrono::milliseconds(20), [this] { return update; });
        update = false;
    }

    // Takes mpv's events, then draws what mpv has; says whether it was a video frame (not a
    // redraw), or nullopt when mpv had nothing to draw.
    std::optional<bool> draw(QOpenGLFramebufferObject& fbo) {
        while (mpv_event* e = mpv_wait_event(mpv, 0)) {
            if (e->event_id == MPV_EVENT_NONE) break;
            if (e->event_id == MPV_EVENT_PLAYBACK_RESTART) {
                restarted = true;
                restartAt = Clock::now();
            }
            if (e->event_id == MPV_EVENT_END_FILE && !ended) {
                ended = true;
                endedAt = Clock::now();
            }
        }
        if (!(mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME)) return std::nullopt;
        mpv_render_frame_info info{};
        mpv_render_param query{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
        mpv_render_context_get_info(render, query);
        const bool video = (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) &&
                           !(info.flags & MPV_RENDER_FRAME_INFO_REDRAW);
        mpv_opengl_fbo target{static_cast<int>(fbo.handle()), fbo.width(), fbo.height(), 0};
        int flip = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(render, params);
        QOpenGLContext::currentContext()->functions()->glFlush();
        return video;
    }
};

} // namespace vt::bench
