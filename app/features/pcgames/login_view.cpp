#include "login_view.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>
#include <map>

namespace vt::pcgames {
namespace {

// PcLoginWebView.qml: `url`, address(url) for every navigation, finished(ok, why) when a load
// ends, probe(serial, script) answered by answered(serial, text).
class QuickLoginView final : public QObject, public LoginView {
    Q_OBJECT
  public:
    explicit QuickLoginView(QQuickItem* holder) : holder_(holder) {}
    ~QuickLoginView() override {
        if (view_) {
            view_->setVisible(false);
            view_->deleteLater();
        }
    }

    void start(Done done) override {
        QQmlEngine* engine = holder_ ? qmlEngine(holder_) : nullptr;
        if (!engine) return done(tl::unexpected(QStringLiteral("The web view can't be made.")));
        QQmlComponent component(engine);
        component.setData("import Vantrel\nPcLoginWebView {}\n", QUrl());
        QObject* made = component.beginCreate(qmlContext(holder_));
        view_ = qobject_cast<QQuickItem*>(made);
        if (!view_) {
            delete made;
            qWarning("pcgames: the sign-in view can't be made: %s",
                     qPrintable(component.errorString()));
            return done(tl::unexpected(QStringLiteral("The web view can't be made.")));
        }
        view_->setParentItem(holder_);
        view_->setParent(holder_);
        component.completeCreate();
        connect(view_, SIGNAL(address(QString)), this, SLOT(onAddress(QString)));
        connect(view_, SIGNAL(finished(bool, QString)), this, SLOT(onFinished(bool, QString)));
        connect(view_, SIGNAL(answered(int, QString)), this, SLOT(onAnswered(int, QString)));
        done({});
    }

    void follow(Address onAddress) override { address_ = std::move(onAddress); }

    void load(const QString& url, Done done) override {
        if (!view_) return done(tl::unexpected(QStringLiteral("The web view is gone.")));
        loaded_ = std::move(done);
        view_->setProperty("url", QUrl(url));
    }

    void run(const QString& script, Answer done) override {
        if (!view_) return done(tl::unexpected(QStringLiteral("The web view is gone.")));
        const int serial = ++serial_;
        answers_[serial] = std::move(done);
        QMetaObject::invokeMethod(view_, "probe", Q_ARG(QVariant, serial), Q_ARG(QVariant, script));
    }

    QQuickItem* item() const override { return view_; }

  public slots:
    void onAddress(const QString& url) {
        // A copy: the follower may stop following (or release the view) while it runs.
        if (Address follower = address_) follower(url);
    }
    void onFinished(bool ok, const QString& why) {
        Done done = std::exchange(loaded_, nullptr);
        if (!done) return;
        if (ok)
            done({});
        else
            done(tl::unexpected(why.isEmpty() ? QStringLiteral("The page didn't load.") : why));
    }
    void onAnswered(int serial, const QString& text) {
        auto it = answers_.find(serial);
        if (it == answers_.end()) return;
        Answer done = std::move(it->second);
        answers_.erase(it);
        done(text);
    }

  private:
    QPointer<QQuickItem> holder_;
    QPointer<QQuickItem> view_;
    Address address_;
    Done loaded_;
    int serial_ = 0;
    std::map<int, Answer> answers_;
};

} // namespace

std::unique_ptr<LoginView> quickLoginView(QQuickItem* holder) {
    return std::make_unique<QuickLoginView>(holder);
}

} // namespace vt::pcgames

#include "login_view.moc"
