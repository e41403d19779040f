#include "features/preview/trailer_view.h"

#include "controls/web_view_driver.h"

#include <QQuickItem>

namespace vt::preview {
namespace {

// PreviewWebView.qml: the driver's view, and viewFailed() when its page process ends or can't
// start.
class QuickTrailerView final : public QObject, public TrailerView {
    Q_OBJECT
  public:
    explicit QuickTrailerView(QQuickItem* layer)
        : driver_(layer, QStringLiteral("The view is gone.")) {}

    void start(Done done) override {
        if (!driver_.make("PreviewWebView", "preview: the trailer view")) return done(false);
        connect(driver_.view(), SIGNAL(viewFailed()), this, SLOT(onViewFailed()));
        done(true);
    }

    void load(const QString& url, Done done) override {
        if (!driver_.load(url, [done](bool ok, const QString&) { done(ok); })) done(false);
    }

    void run(const QString& script, Answer done) override { driver_.run(script, std::move(done)); }

    void onLost(std::function<void()> lost) override { lost_ = std::move(lost); }

    QQuickItem* item() const override { return driver_.view(); }

  public slots:
    void onViewFailed() {
        // A load waiting on the gone process never ends by itself.
        driver_.endLoad(false);
        if (lost_) lost_();
    }

  private:
    controls::WebViewDriver driver_;
    std::function<void()> lost_;
};

} // namespace

std::unique_ptr<TrailerView> quickTrailerView(QQuickItem* layer) {
    return std::make_unique<QuickTrailerView>(layer);
}

} // namespace vt::preview

#include "trailer_view.moc"
