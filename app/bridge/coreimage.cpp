#include "coreimage.h"

#include "core_bridge.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QQmlEngine>
#include <QThreadPool>

namespace {

class CoreImageResponse : public QQuickImageResponse {
  public:
    CoreImageResponse(CoreBridge& core, QString url, QSize requested) : requested_(requested) {
        // The bridge lives on the interface thread; the reader thread only asks it to call.
        QMetaObject::invokeMethod(
            &core,
            [this, &core, url] {
                core.call(QStringLiteral("image"), QJsonObject{{"url", url}})
                    .then([this, url](QFuture<QJsonValue> f) {
                        QString path;
                        try {
                            QJsonValue v = f.result();
                            if (!v.isString())
                                return fail(QStringLiteral("image unavailable: ") + url);
                            path = v.toString();
                        } catch (const CoreError& e) {
                            return fail(e.message());
                        }
                        QThreadPool::globalInstance()->start([this, path] {
                            QString error;
                            image_ = CoreImages::decode(path, requested_, &error);
                            if (image_.isNull()) error_ = error;
                            emit finished();
                        });
                    });
            },
            Qt::QueuedConnection);
    }

    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }
    QString errorString() const override { return error_; }

  private:
    void fail(const QString& error) {
        error_ = error;
        emit finished();
    }
    QSize requested_;
    QImage image_;
    QString error_;
};

} // namespace

QQuickImageResponse* CoreImageProvider::requestImageResponse(const QString& id,
                                                             const QSize& requestedSize) {
    return new CoreImageResponse(core_, QUrl::fromPercentEncoding(id.toUtf8()), requestedSize);
}

CoreImages* CoreImages::create(QQmlEngine* engine, QJSEngine*) {
    if (engine && !engine->imageProvider(QStringLiteral("core")))
        engine->addImageProvider(QStringLiteral("core"),
                                 new CoreImageProvider(*CoreBridge::instance()));
    return new CoreImages(nullptr);
}

QUrl CoreImages::source(const QString& url) const {
    if (url.isEmpty()) return {};
    return QUrl(QStringLiteral("image://core/") +
                QString::fromLatin1(QUrl::toPercentEncoding(url)));
}

QImage CoreImages::decode(const QString& path, const QSize& requested, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("image unreadable: ") + path;
        return {};
    }
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    QSize size = reader.size();
    if (requested.width() > 0 && size.isValid() && size.width() > requested.width())
        reader.setScaledSize(
            QSize(requested.width(),
                  qMax(1, qRound(double(size.height()) * requested.width() / size.width()))));
    QImage image = reader.read();
    if (image.isNull()) *error = reader.errorString();
    return image;
}
