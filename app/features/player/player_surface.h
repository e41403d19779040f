#pragma once
// PlayerSurface: the picture of an MpvPlayer in Qt Quick. Its renderer, on the scene graph's
// render thread, owns an mpv_render_context (OpenGL) on the player's shared handle; mpv's update
// callback schedules the item, and the context is freed on the render thread, before the
// renderer lets go of the handle. Once the context exists the player is told, so that a load
// it held for want of one goes out. Qt Quick must run on OpenGL (the host sets it at start-up).
//
// QML: PlayerSurface { source: session.player }; frames counts the video frames drawn (not
// mpv's redraws of the picture shown).

#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::player {

struct MpvHandle;
class MpvPlayer;
class SurfaceSignal;

class PlayerSurface : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int frames READ frames NOTIFY framesChanged)

  public:
    explicit PlayerSurface(QQuickItem* parent = nullptr);
    ~PlayerSurface() override;
    Renderer* createRenderer() const override;

    QObject* source() const;
    void setSource(QObject* source);
    int frames() const { return frames_; }

    // For the renderer, during synchronize.
    std::shared_ptr<MpvHandle> handle() const;
    std::shared_ptr<SurfaceSignal> signal() const { return signal_; }
    void frameDrawn(qint64 steadyNs);
    void rendererReady();

  signals:
    void sourceChanged();
    void framesChanged();
    // Each new video frame drawn, with the steady clock's time it was drawn at.
    void frameRendered(qint64 steadyNs);

  private:
    std::shared_ptr<SurfaceSignal> signal_;
    class QPointerHolder;
    std::unique_ptr<QPointerHolder> player_;
    int frames_ = 0;
};

} // namespace vt::player
