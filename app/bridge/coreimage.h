#pragma once
// Pictures through the core: the image provider "core" asks the core's "image" command for
// a cached local file and decodes it off the interface thread, at the requested width when
// the item sets one (keeping the aspect ratio, never upscaling). QML reaches it through
// CoreImages.source(url), which also installs the provider on first use. NetImage adds the
// fade, the placeholder and the fallback.
//
// A picture drawn in a rounded card asks for its shape too (source(url, aspect, radius)): the
// decoded picture is cut to the card's width-to-height ratio and its corners are made
// transparent, so the card's rounding shows on every scene graph, the software one included,
// which can't clip an item to a rounded shape.
//
// The screensaver's backdrop asks for its shade painted in (shadedSource(url, aspect)): cut to
// the screen's ratio, clear down to 45 % of its height, then darkening to 85 % black at the
// bottom. Drawn as a layer of its own, the shade would blend over half the screen every frame.

#include <QObject>
#include <QQuickAsyncImageProvider>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class CoreBridge;

class CoreImageProvider : public QQuickAsyncImageProvider {
  public:
    explicit CoreImageProvider(CoreBridge& core) : core_(core) {}
    QQuickImageResponse* requestImageResponse(const QString& id,
                                              const QSize& requestedSize) override;

  private:
    CoreBridge& core_;
};

class CoreImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The start-up trace is on (VANTREL_TRACE_START=1).
    Q_PROPERTY(bool tracing READ tracing CONSTANT)
  public:
    explicit CoreImages(QObject* parent)
        : QObject(parent) {} // made by create(), which installs the provider
    static CoreImages* create(QQmlEngine* engine, QJSEngine*);
    // The image source for a picture address; empty for an empty address.
    Q_INVOKABLE QUrl source(const QString& url) const;
    // The same cut to a width-to-height ratio with corners rounded at radius (a fraction of
    // the width); no shape when either is 0 or less.
    Q_INVOKABLE QUrl source(const QString& url, double aspect, double radius) const;
    // The same cut to the ratio with the bottom shade painted in.
    Q_INVOKABLE QUrl shadedSource(const QString& url, double aspect) const;
    static bool tracing();
    // A poster's picture is ready in item: the start-up trace's "first frame with a poster" is
    // the next frame its window shows.
    Q_INVOKABLE void posterShown(QObject* item) const;
    // Decodes a file's first frame, fitting it within the requested width (0: full size).
    static QImage decode(const QString& path, const QSize& requested, QString* error);
    // The picture's centre at that ratio, its corners transparent beyond the radius.
    static QImage shaped(const QImage& image, double aspect, double radius);
    // The picture's centre at that ratio, as a crop-to-fill shows it (all of it at 0 or less).
    static QImage cut(const QImage& image, double aspect);
    // The bottom shade over the picture.
    static QImage shadedBottom(const QImage& image);
    static constexpr double kShadeFrom = 0.45;
    static constexpr double kShadeAlpha = 0.85;
};
