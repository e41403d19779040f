#include "bridge/coreimage.h"
#include "vantrel_names.h"

#include "bridge/core_bridge.h"
#include "vantrel_start_trace.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>
#include <QUrlQuery>

#include <memory>

namespace {

// What the core's reply and the decoder write to. QML may cancel and delete the response at
// any time before the reply: the work then finds `owner` empty and drops its result.
struct ImageWork {
    QMutex lock;
    QQuickImageResponse* owner = nullptr;
    bool cancelled = false;
    QImage image;
    QString error;

    // The answer may be out of date at once, so it serves only to skip work; finish() checks the
    // owner again.
    bool wanted() {
        QMutexLocker l(&lock);
        return owner && !cancelled;
    }
    // Hands the result to the response, if it is still there.
    void finish(QImage result, QString why) {
        // The lock stays held during the signal, so the destructor, which needs it too, can't
        // complete meanwhile. A cancelled response is told as well, since Qt expects finished()
        // even after cancel(); only a deleted one is passed over.
        QMutexLocker l(&lock);
        if (!owner) return;
        image = std::move(result);
        error = std::move(why);
        emit owner->finished();
    }
};

class CoreImageResponse : public QQuickImageResponse {
  public:
    CoreImageResponse(CoreBridge& core, QString url, QSize requested, double aspect, double radius,
                      bool shade)
        : work_(std::make_shared<ImageWork>()) {
        work_->owner = this;
        // The bridge lives on the interface thread; the reader thread only asks it to call.
        std::shared_ptr<ImageWork> work = work_;
        QMetaObject::invokeMethod(
            &core,
            [work, &core, url, requested, aspect, radius, shade] {
                // Cancelled while still queued: the core isn't asked at all.
                if (!work->wanted()) return work->finish({}, QStringLiteral("cancelled"));
                core.call(vt::names::cmd::image, QJsonObject{{"url", url}})
                    .then([work, url, requested, aspect, radius, shade](QFuture<QJsonValue> f) {
                        QString path;
                        try {
                            QJsonValue v = f.result();
                            if (!v.isString())
                                return work->finish({},
                                                    QStringLiteral("image unavailable: ") + url);
                            path = v.toString();
                        } catch (const CoreError& e) {
                            return work->finish({}, e.message());
                        }
                        if (!work->wanted()) return work->finish({}, QStringLiteral("cancelled"));
                        // The continuation runs on the interface thread, where reading and
                        // decoding a picture would hold up the frames.
                        QThreadPool::globalInstance()->start([=] {
                            QString error;
                            QImage image = CoreImages::decode(path, requested, &error);
                            // Shade wins over radius: a shaded picture is cut to its aspect but
                            // keeps square corners.
                            if (!image.isNull() && shade)
                                image = CoreImages::shadedBottom(CoreImages::cut(image, aspect));
                            else if (!image.isNull())
                                image = CoreImages::shaped(image, aspect, radius);
                            static vt::start_trace::Phase decoded("first poster decoded");
                            if (!image.isNull()) decoded.reached();
                            work->finish(image, image.isNull() ? error : QString());
                        });
                    });
            },
            Qt::QueuedConnection);
    }

    // Only detaches the response. Steps still to come hold the work by shared pointer and find no
    // owner.
    ~CoreImageResponse() override {
        QMutexLocker l(&work_->lock);
        work_->owner = nullptr;
    }

    // Sets a mark that the steps look at before they begin; a decode already running goes on to
    // its end.
    void cancel() override {
        QMutexLocker l(&work_->lock);
        work_->cancelled = true;
    }

    QQuickTextureFactory* textureFactory() const override {
        QMutexLocker l(&work_->lock);
        return QQuickTextureFactory::textureFactoryForImage(work_->image);
    }
    QString errorString() const override {
        QMutexLocker l(&work_->lock);
        return work_->error;
    }

  private:
    std::shared_ptr<ImageWork> work_;
};

} // namespace

QQuickImageResponse* CoreImageProvider::requestImageResponse(const QString& id,
                                                             const QSize& requestedSize) {
    // "<percent-encoded address>[?aspect=..&radius=..]": the address itself holds no "?".
    const qsizetype mark = id.indexOf(QLatin1Char('?'));
    const QUrlQuery shape(mark < 0 ? QString() : id.mid(mark + 1));
    // Without a "?" mark is -1, and left(-1) gives the whole id. Absent items read as 0, which
    // turns the cutting and rounding off.
    return new CoreImageResponse(
        core_, QUrl::fromPercentEncoding(id.left(mark).toUtf8()), requestedSize,
        shape.queryItemValue(QStringLiteral("aspect")).toDouble(),
        shape.queryItemValue(QStringLiteral("radius")).toDouble(),
        shape.queryItemValue(QStringLiteral("shade")) == QLatin1String("1"));
}

CoreImages* CoreImages::create(QQmlEngine* engine, QJSEngine*) {
    if (engine && !engine->imageProvider(QStringLiteral("core")))
        engine->addImageProvider(QStringLiteral("core"),
                                 new CoreImageProvider(*CoreBridge::instance()));
    return new CoreImages(nullptr);
}

namespace {
vt::start_trace::Phase firstPosterFrame("first frame with a poster");
}

bool CoreImages::tracing() {
    return vt::start_trace::enabled();
}

void CoreImages::posterShown(QObject* item) const {
    auto* quick = qobject_cast<QQuickItem*>(item);
    QQuickWindow* window = quick ? quick->window() : nullptr;
    // An item that is in no window yet is passed over, so the caller has to report it again later.
    if (!window || firstPosterFrame.done()) return;
    // Swapped on the render thread; the phase is written once, whichever window swaps first.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [] { firstPosterFrame.reached(); },
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    // Asks for a frame, since an idle window might not swap again and the phase would stay
    // unwritten.
    window->update();
}

QUrl CoreImages::source(const QString& url) const {
    if (url.isEmpty()) return {};
    // The encoding turns a "?" within the address into %3F, so the first plain "?" begins the
    // shape.
    return QUrl(QStringLiteral("image://core/") +
                QString::fromLatin1(QUrl::toPercentEncoding(url)));
}

QUrl CoreImages::source(const QString& url, double aspect, double radius) const {
    QUrl plain = source(url);
    // Both numbers must be above 0, as shaped() needs both; otherwise the picture is asked for
    // uncut.
    if (plain.isEmpty() || aspect <= 0 || radius <= 0) return plain;
    return QUrl(
        plain.toString() +
        QStringLiteral("?aspect=%1&radius=%2").arg(aspect, 0, 'f', 4).arg(radius, 0, 'f', 4));
}

QUrl CoreImages::shadedSource(const QString& url, double aspect) const {
    QUrl plain = source(url);
    if (plain.isEmpty()) return plain;
    // A negative aspect becomes 0, which cut() takes as "leave the shape alone"; the shade is
    // still applied.
    return QUrl(plain.toString() +
                QStringLiteral("?aspect=%1&shade=1").arg(qMax(0.0, aspect), 0, 'f', 4));
}

// Cuts the largest centred part with the given width / height. 1000 x 600 at 1.5 is too wide
// (1.67), so the width becomes 600 * 1.5 = 900 and 50 columns go on either side; 600 x 1000 is too
// tall and keeps 600 / 1.5 = 400 rows. The minimum of 1 keeps an extreme aspect from leaving an
// empty part.
QImage CoreImages::cut(const QImage& image, double aspect) {
    if (aspect <= 0 || image.isNull()) return image;
    QRect part = image.rect();
    if (double(part.width()) / part.height() > aspect)
        part.setWidth(qMax(1, qRound(part.height() * aspect)));
    else
        part.setHeight(qMax(1, qRound(part.width() / aspect)));
    part.moveCenter(image.rect().center());
    return part == image.rect() ? image : image.copy(part);
}

QImage CoreImages::shaped(const QImage& image, double aspect, double radius) {
    if (aspect <= 0 || radius <= 0 || image.isNull()) return image;
    const QImage part = cut(image, aspect);
    QImage out(part.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // As a brush the picture gets the smooth edge of a filled shape. It starts at 0,0 and is as
    // large as `out`, so it doesn't repeat.
    painter.setBrush(QBrush(part));
    // The radius is a fraction of the cut picture's width: 0.05 of 300 pixels gives 15.
    const double r = radius * part.width();
    painter.drawRoundedRect(QRectF(out.rect()), r, r);
    painter.end();
    return out;
}

QImage CoreImages::shadedBottom(const QImage& image) {
    if (image.isNull()) return image;
    // QPainter can't draw on indexed images, so the picture is first brought to a format it can,
    // with alpha only where the source has it.
    QImage out = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
    QPainter painter(&out);
    const double top = kShadeFrom * out.height();
    QLinearGradient shade(0, top, 0, out.height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, qRound(255 * kShadeAlpha)));
    painter.fillRect(QRectF(0, top, out.width(), out.height() - top), shade);
    painter.end();
    return out;
}

// `error` must point to a string; it is written only on failure, when the image returned is null.
QImage CoreImages::decode(const QString& path, const QSize& requested, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("image unreadable: ") + path;
        return {};
    }
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // Asked before the picture is decoded; a format that can't tell gives an invalid size, and the
    // picture is then read at full size.
    QSize size = reader.size();
    // Only the requested width counts, and pictures are never enlarged: 1200 x 900 asked for at
    // 300 is read as 300 x 225.
    if (requested.width() > 0 && size.isValid() && size.width() > requested.width())
        reader.setScaledSize(
            QSize(requested.width(),
                  qMax(1, qRound(double(size.height()) * requested.width() / size.width()))));
    QImage image = reader.read();
    if (image.isNull()) *error = reader.errorString();
    return image;
}
