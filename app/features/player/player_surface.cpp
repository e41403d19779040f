#include "player_surface.h"

#include "mpv_core.h"
#include "mpv_player.h"

#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPointer>
#include <chrono>
#include <mpv/render_gl.h>

namespace vt::player {

// Carries mpv's render-thread callbacks to the item on the GUI thread. It lives on the GUI
// thread; queued calls to it are dropped with it.
class SurfaceSignal : public QObject {
  public:
    explicit SurfaceSignal(PlayerSurface* surface) : surface_(surface) {}
    void requestUpdate() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (surface_) surface_->update();
            },
            Qt::QueuedConnection);
    }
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
        const bool fresh = mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME;
        QOpenGLFramebufferObject* target = framebufferObject();
        mpv_opengl_fbo fbo{static_cast<int>(target->handle()), target->width(), target->height(),
                           0};
        int flip = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(context_, params);
        if (fresh && signal_) {
            signal_->frameDrawn(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
        }
    }

  private:
    bool create() {
        mpv_opengl_init_params gl{procAddress, nullptr};
        char api[] = MPV_RENDER_API_TYPE_OPENGL;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&context_, handle_->mpv, params) < 0) {
            context_ = nullptr;
            handle_.reset();
            return false;
        }
        mpv_render_context_set_update_callback(
            context_, [](void* signal) { static_cast<SurfaceSignal*>(signal)->requestUpdate(); },
            signal_.get());
        handle_->renderers.fetch_add(1);
        if (signal_) signal_->rendererReady();
        return true;
    }

    // The context goes first: mpv_render_context_free returns once no callback can run.
    void release() {
        if (context_) {
            mpv_render_context_free(context_);
            handle_->renderers.fetch_sub(1);
        }
        context_ = nullptr;
        handle_.reset();
    }

    std::shared_ptr<MpvHandle> handle_;
    std::shared_ptr<SurfaceSignal> signal_;
    mpv_render_context* context_ = nullptr;
};

} // namespace

PlayerSurface::PlayerSurface(QQuickItem* parent)
    : QQuickFramebufferObject(parent),
      signal_(new SurfaceSignal(this), [](SurfaceSignal* s) { s->deleteLater(); }),
      player_(std::make_unique<QPointerHolder>()) {
    // mpv draws top-down into the framebuffer.
    setMirrorVertically(true);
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
