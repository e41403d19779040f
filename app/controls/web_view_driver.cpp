/*
 * Compiles a one-line QML document to get the view, then turns the view's signals into the
 * callbacks given to load() and run(). make() has to succeed first. A load has a single waiting
 * callback, while scripts keep one per serial, so several can be pending and be answered in any
 * order.
 */
#include "controls/web_view_driver.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <utility>

namespace vt::controls {

WebViewDriver::~WebViewDriver() {
    if (view_) {
        view_->setVisible(false);
        view_->deleteLater();
    }
}

bool WebViewDriver::make(const char* type, const char* what) {
    QQmlEngine* engine = holder_ ? qmlEngine(holder_) : nullptr;
    if (!engine) return false;
    QQmlComponent component(engine);
    component.setData(QByteArray("import Vantrel\n") + type + " {}\n", QUrl());
    QObject* made = component.beginCreate(qmlContext(holder_));
    view_ = qobject_cast<QQuickItem*>(made);
    if (!view_) {
        delete made;
        qWarning("%s can't be made: %s", what, qPrintable(component.errorString()));
        return false;
    }
    // The parents are set between beginCreate() and completeCreate(), so the item already sits in
    // its holder when its Component.onCompleted runs.
    view_->setParentItem(holder_);
    view_->setParent(holder_);
    component.completeCreate();
    if (view_->metaObject()->indexOfSignal("finished(bool,QString)") >= 0)
        connect(view_, SIGNAL(finished(bool, QString)), this, SLOT(onFinishedWhy(bool, QString)));
    else
        connect(view_, SIGNAL(finished(bool)), this, SLOT(onFinished(bool)));
    connect(view_, SIGNAL(answered(int, QString)), this, SLOT(onAnswered(int, QString)));
    return true;
}

bool WebViewDriver::load(const QString& url, Loaded done) {
    if (!view_) return false;
    loaded_ = std::move(done);
    // Comes after loaded_ is set, so a load that ends at once still finds its callback.
    view_->setProperty("url", QUrl(url));
    return true;
}

void WebViewDriver::endLoad(bool ok, const QString& why) {
    if (Loaded done = std::exchange(loaded_, nullptr)) done(ok, why);
}

void WebViewDriver::run(const QString& script, Answer done) {
    if (!view_) return done(tl::unexpected(gone_));
    const int serial = ++serial_;
    answers_[serial] = std::move(done);
    QMetaObject::invokeMethod(view_, "probe", Q_ARG(QVariant, serial), Q_ARG(QVariant, script));
}

void WebViewDriver::onAnswered(int serial, const QString& text) {
    auto it = answers_.find(serial);
    if (it == answers_.end()) return;
    // Taken out of the map before the call, since the callback may run another script and change
    // answers_.
    Answer done = std::move(it->second);
    answers_.erase(it);
    done(text);
}

} // namespace vt::controls
