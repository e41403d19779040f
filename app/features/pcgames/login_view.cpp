#include "login_view.h"

#include "web_view_driver.h"

#include <QQuickItem>

namespace vt::pcgames {
namespace {

// PcLoginWebView.qml: the driver's view, and address(url) for every navigation.
class QuickLoginView final : public QObject, public LoginView {
    Q_OBJECT
  public:
    explicit QuickLoginView(QQuickItem* holder)
        : driver_(holder, QStringLiteral("The web view is gone.")) {}

    void start(Done done) override {
        if (!driver_.make("PcLoginWebView", "pcgames: the sign-in view"))
            return done(tl::unexpected(QStringLiteral("The web view can't be made.")));
        connect(driver_.view(), SIGNAL(address(QString)), this, SLOT(onAddress(QString)));
        done({});
    }

    void follow(Address onAddress) override { address_ = std::move(onAddress); }

    void load(const QString& url, Done done) override {
        const bool loading = driver_.load(url, [done](bool ok, const QString& why) {
            if (ok)
                done({});
            else
                done(tl::unexpected(why.isEmpty() ? QStringLiteral("The page didn't load.") : why));
        });
        if (!loading) done(tl::unexpected(QStringLiteral("The web view is gone.")));
    }

    void run(const QString& script, Answer done) override { driver_.run(script, std::move(done)); }

    QQuickItem* item() const override { return driver_.view(); }

  public slots:
    void onAddress(const QString& url) {
        // A copy: the follower may stop following (or release the view) while it runs.
        if (Address follower = address_) follower(url);
    }

  private:
    controls::WebViewDriver driver_;
    Address address_;
};

} // namespace

std::unique_ptr<LoginView> quickLoginView(QQuickItem* holder) {
    return std::make_unique<QuickLoginView>(holder);
}

} // namespace vt::pcgames

#include "login_view.moc"
