#include "trailer_view.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <map>

namespace vt::preview {
namespace {

// PreviewWebView.qml: `url`, finished(ok) when a load ends, probe(serial, script) answered by
// answered(serial, text).
class QuickTrailerView final : public QObject, public TrailerView {
    Q_OBJECT
  public:
    explicit QuickTrailerView(QQuickItem* layer) : layer_(layer) {}
    ~QuickTrailerView() override {
        if (view_) view_->deleteLater();
    }

    void start(Done done) override {
        QQmlEngine* engine = layer_ ? qmlEngine(layer_) : nullptr;
        if (!engine) return done(false);
        QQmlComponent component(engine);
        component.setData("import Vantrel\nPreviewWebView {}\n", QUrl());
        QObject* made = component.beginCreate(qmlContext(layer_));
        view_ = qobject_cast<QQuickItem*>(made);
        if (!view_) {
            delete made;
            qWarning("preview: the trailer view can't be made: %s",
                     qPrintable(component.errorString()));
            return done(false);
        }
        view_->setParentItem(layer_);
        view_->setParent(layer_);
        component.completeCreate();
        connect(view_, SIGNAL(finished(bool)), this, SLOT(onFinished(bool)));
        connect(view_, SIGNAL(answered(int, QString)), this, SLOT(onAnswered(int, QString)));
        connect(view_, SIGNAL(viewFailed()), this, SLOT(onViewFailed()));
        done(true);
    }

    void load(const QString& url, Done done) override {
        if (!view_) return done(false);
        loaded_ = std::move(done);
        view_->setProperty("url", QUrl(url));
    }

    void run(const QString& script, Answer done) override {
        if (!view_) return done(tl::unexpected(QStringLiteral("The view is gone.")));
        const int serial = ++serial_;
        answers_[serial] = std::move(done);
        QMetaObject::invokeMethod(view_, "probe", Q_ARG(QVariant, serial), Q_ARG(QVariant, script));
    }

    void onLost(std::function<void()> lost) override { lost_ = std::move(lost); }

    QQuickItem* item() const override { return view_; }

  public slots:
    void onViewFailed() {
        // A load waiting on the gone process never ends by itself.
        if (auto done = std::exchange(loaded_, nullptr)) done(false);
        if (lost_) lost_();
    }
    void onFinished(bool ok) {
        if (auto done = std::exchange(loaded_, nullptr)) done(ok);
    }
    void onAnswered(int serial, const QString& text) {
        auto it = answers_.find(serial);
        if (it == answers_.end()) return;
        Answer done = std::move(it->second);
        answers_.erase(it);
        done(text);
    }

  private:
    QPointer<QQuickItem> layer_;
    QPointer<QQuickItem> view_;
    Done loaded_;
    std::function<void()> lost_;
    int serial_ = 0;
    std::map<int, Answer> answers_;
};

} // namespace

std::unique_ptr<TrailerView> quickTrailerView(QQuickItem* layer) {
    return std::make_unique<QuickTrailerView>(layer);
}

} // namespace vt::preview

#include "trailer_view.moc"
