#include "features/player/player_surface.h"

#include "features/player/mpv_core.h"
#include "features/player/mpv_player.h"

#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPointer>
#include <atomic>
#include <chrono>

namespace vt::player {

// Carries mpv's render-thread callbacks to the item on the GUI thread. It lives on the GUI
// thread; queued calls to it are dropped with it.
class SurfaceSignal : public QObject {
  public:
    explicit SurfaceSignal(PlayerSurface* surface) : surface_(surface) {}
    // From mpv's thread. An update that a frame already drew (mpv said so to the renderer before
    // this call reached the GUI thread) schedules no further frame: under software GL a frame
    // with nothing new costs a whole drawing and swap, and the next real frame waits behind it.
    void requestUpdate() {
        const quint64 asked = ++requested_;
        QMetaObject::invokeMethod(
            this,
            [this, asked] {
                if (surface_ && drawn_.load() < asked) surface_->update();
            },
            Qt::QueuedConnection);
    }
    // The renderer, before it asks mpv what is new: every update asked until now is drawn.
    void drawing() { drawn_.store(requested_.load()); }
    void rendererReady() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (surface_) surface_->rendererReady();
            },
            Qt::QueuedConnection);
    }
    void frameDrawn(qint64 ns) {
        QMetaObject::invokeMethod(
            this,
            [this, ns] {
                if (surface_) surface_->frameDrawn(ns);
            },
            Qt::QueuedConnection);
    }

  private:
    QPointer<PlayerSurface> surface_;
    std::atomic<quint64> requested_{0};
    std::atomic<quint64> drawn_{0};
};

class PlayerSurface::QPointerHolder {
  public:
    QPointer<MpvPlayer> player;
};

namespace {

void* procAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

class MpvRenderer final : public QQuickFramebufferObject::Renderer {
  public:
    ~MpvRenderer() override { release(); }

    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override {
        painted_ = false;
        return new QOpenGLFramebufferObject(size);
    }

    void synchronize(QQuickFramebufferObject* item) override {
        auto* surface = static_cast<PlayerSurface*>(item);
        signal_ = surface->signal();
        if (auto handle = surface->handle(); handle != handle_) {
            release();
            handle_ = std::move(handle);
        }
    }

    void render() override {
        if (!handle_) return;
        if (!context_ && !create()) return;
        if (signal_) signal_->drawing();
        const bool fresh = mpv_api()->render_context_update(context_) & MPV_RENDER_UPDATE_FRAME;
        // The framebuffer keeps the last picture: with nothing new it is shown as it is.
        if (!fresh && painted_) return;
        const bool newFrame = fresh && isNewFrame();
        QOpenGLFramebufferObject* target = framebufferObject();
        mpv_opengl_fbo fbo{static_cast<int>(target->handle()), target->width(), target->height(),
                           0};
        int flip = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_api()->render_context_render(context_, params);
        painted_ = true;
        if (newFrame && signal_) {
            signal_->frameDrawn(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
        }
    }

  private:
    // A video frame, not a redraw of the one shown (as after a seek starts, or a paused
    // picture whose subtitles moved).
    bool isNewFrame() {
        mpv_render_frame_info info{};
        mpv_render_param param{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
        if (mpv_api()->render_context_get_info(context_, param) < 0) return true;
        return (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) &&
               !(info.flags & MPV_RENDER_FRAME_INFO_REDRAW);
    }

    bool create() {
        mpv_opengl_init_params gl{procAddress, nullptr};
        char api[] = MPV_RENDER_API_TYPE_OPENGL;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_api()->render_context_create(&context_, handle_->mpv, params) < 0) {
            context_ = nullptr;
            handle_.reset();
            return false;
        }
        mpv_api()->render_context_set_update_callback(
            context_, [](void* signal) { static_cast<SurfaceSignal*>(signal)->requestUpdate(); },
            signal_.get());
        painted_ = false;
        handle_->renderers.fetch_add(1);
        if (signal_) signal_->rendererReady();
        return true;
    }

    // The context goes first: mpv_render_context_free returns once no callback can run.
    void release() {
        if (context_) {
            mpv_api()->render_context_free(context_);
            handle_->renderers.fetch_sub(1);
        }
        context_ = nullptr;
        handle_.reset();
    }

    std::shared_ptr<MpvHandle> handle_;
    std::shared_ptr<SurfaceSignal> signal_;
    mpv_render_context* context_ = nullptr;
    // The framebuffer holds a picture drawn by mpv.
    bool painted_ = false;
};

} // namespace

PlayerSurface::PlayerSurface(QQuickItem* parent)
    : QQuickFramebufferObject(parent),
      signal_(new SurfaceSignal(this), [](SurfaceSignal* s) { s->deleteLater(); }),
      player_(std::make_unique<QPointerHolder>()) {
    // mpv's picture in a framebuffer object, unflipped, is already the right way up for the
    // scene graph: the item is not mirrored.
}

PlayerSurface::~PlayerSurface() = default;

QQuickFramebufferObject::Renderer* PlayerSurface::createRenderer() const {
    return new MpvRenderer;
}

QObject* PlayerSurface::source() const {
    return player_->player;
}

void PlayerSurface::setSource(QObject* source) {
    auto* player = qobject_cast<MpvPlayer*>(source);
    if (player == player_->player) return;
    player_->player = player;
    emit sourceChanged();
    update();
}

std::shared_ptr<MpvHandle> PlayerSurface::handle() const {
    return player_->player ? player_->player->handle() : nullptr;
}

void PlayerSurface::rendererReady() {
    if (player_->player) player_->player->rendererReady();
}

void PlayerSurface::frameDrawn(qint64 steadyNs) {
    ++frames_;
    emit framesChanged();
    emit frameRendered(steadyNs);
}

} // namespace vt::player
