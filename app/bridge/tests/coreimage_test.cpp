// The image provider against the fake core: QML may cancel and delete a response at any
// moment before the core's reply, and the reply must then touch nothing of it.
#include "core_bridge.h"
#include "coreimage.h"
#include "qt_app.h"

#include <QFile>
#include <QImage>
#include <QQuickTextureFactory>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

class CoreImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qtApp();
        QImage picture(64, 32, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(dir.filePath("poster.png")));
        QFile script(dir.filePath("script.json"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(R"({"images": {"https://img/poster": ")" +
                     dir.filePath("poster.png").toUtf8() + "\"}}");
        script.close();
        qputenv("VT_FAKE_CORE_SCRIPT", dir.filePath("script.json").toUtf8());
        ASSERT_TRUE(core.load(QStringLiteral(VT_FAKE_CORE_DIR)).has_value());
        ASSERT_TRUE(core.start(QString::fromLatin1(CoreBridge::kPortName), dir.filePath("data"),
                               dir.filePath("cache")));
    }
    QQuickImageResponse* request(const QString& url, int width = 0) {
        return provider.requestImageResponse(QString::fromLatin1(QUrl::toPercentEncoding(url)),
                                             QSize(width, 0));
    }
    // Lets the core reply and every decode end.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThreadPool::globalInstance()->waitForDone(50);
        }
    }
    QTemporaryDir dir;
    CoreBridge core{nullptr};
    CoreImageProvider provider{core};
};

TEST_F(CoreImageTest, AResponseDeletedBeforeTheReplyIsLeftAlone) {
    // Deleted before its call reaches the core, after the call, and after a cancel; each with
    // a reply that decodes and one that fails.
    for (const char* url : {"https://img/poster", "https://img/none"}) {
        delete request(url);

        QQuickImageResponse* sent = request(url);
        QCoreApplication::processEvents(); // the call goes out
        delete sent;

        QQuickImageResponse* cancelled = request(url);
        QCoreApplication::processEvents();
        cancelled->cancel();
        delete cancelled;
    }
    settle();

    // The provider still serves the ones that stay, at the asked width.
    QQuickImageResponse* kept = request("https://img/poster", 32);
    bool finished = false;
    QObject::connect(kept, &QQuickImageResponse::finished, [&] { finished = true; });
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(kept->errorString(), QString());
    std::unique_ptr<QQuickTextureFactory> texture(kept->textureFactory());
    EXPECT_EQ(texture->image().size(), QSize(32, 16));
    delete kept;
}

} // namespace
