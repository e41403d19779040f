// The image provider against the fake core: QML may cancel and delete a response at any
// moment before the core's reply, and the reply must then touch nothing of it.
#include "bridge/core_bridge.h"
#include "bridge/coreimage.h"
#include "testing/qt_app.h"
#include "testing/tree_path_qt.h"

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
        ASSERT_TRUE(core.load(vt::testing::treePath(VT_FAKE_CORE_DIR)).has_value());
        ASSERT_TRUE(core.start(QString::fromLatin1(CoreBridge::kPortName), dir.filePath("data"),
                               dir.filePath("cache")));
    }
    QQuickImageResponse* request(const QString& url, int width = 0) {
        return provider.requestImageResponse(QString::fromLatin1(QUrl::toPercentEncoding(url)),
                                             QSize(width, 0));
    }
    // The picture the provider gives for an image source of CoreImages; null when it failed.
    QImage served(const QUrl& source) {
        const QString id = source.toString().mid(QStringLiteral("image://core/").size());
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, QSize()));
        bool finished = false;
        QObject::connect(response.get(), &QQuickImageResponse::finished, [&] { finished = true; });
        if (!waitFor([&] { return finished; }) || !response->errorString().isEmpty()) return {};
        std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
        return texture->image();
    }
    // Lets the core reply and every decode end.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThreadPool::globalInstance()->waitForDone(50);
        }
    }
    // One folder for the process: the fake core is loaded once and keeps its first script.
    static QTemporaryDir& folder() {
        static QTemporaryDir one;
        return one;
    }
    QTemporaryDir& dir = folder();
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

// A picture for a rounded card: cut to the card's ratio around its centre, its corners
// transparent and its edges' middles and centre untouched.
TEST_F(CoreImageTest, AShapedPictureIsCutToTheRatioWithRoundCorners) {
    const QImage image = served(CoreImages(nullptr).source("https://img/poster", 0.5, 0.25));
    ASSERT_EQ(image.size(), QSize(16, 32)) << "64 x 32 cut to 1:2";
    for (QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 31), QPoint(15, 31)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    for (QPoint inside : {QPoint(8, 0), QPoint(0, 16), QPoint(8, 16), QPoint(15, 16)})
        EXPECT_EQ(image.pixelColor(inside), QColor(Qt::red)) << inside.x() << "," << inside.y();

    // Without a shape the address is the plain one.
    EXPECT_EQ(CoreImages(nullptr).source("https://img/poster", 0, 0.1),
              CoreImages(nullptr).source("https://img/poster"));
}

// The screensaver's backdrop: cut to the screen's ratio, clear above 45 % of its height, then
// darkening down to 85 % black on the bottom row.
TEST_F(CoreImageTest, AShadedPictureDarkensTowardsTheBottomOnly) {
    const QImage image = served(CoreImages(nullptr).shadedSource("https://img/poster", 1.0));
    ASSERT_EQ(image.size(), QSize(32, 32)) << "64 x 32 cut to 1:1";
    for (int y : {0, 8, 13})
        EXPECT_EQ(image.pixelColor(16, y), QColor(Qt::red)) << "row " << y;
    int last = 256;
    for (int y : {18, 24, 28, 31}) {
        const QColor c = image.pixelColor(16, y);
        EXPECT_LT(c.red(), last) << "row " << y << " is no darker than the one above";
        EXPECT_EQ(c.green(), 0);
        last = c.red();
    }
    EXPECT_NEAR(last, 255 * 0.15, 12) << "the bottom row at about 85 % black";
}

} // namespace
