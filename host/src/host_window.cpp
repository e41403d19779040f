#include "host_window.h"

#include "link_forward.h"
#include "remote_channel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QSocketNotifier>

#include <chrono>

namespace vt::host {
namespace {

constexpr QColor kBackground{0x07, 0x08, 0x0F};

class ErrorWindow : public QRasterWindow {
  public:
    explicit ErrorWindow(QString message) : message_(std::move(message)) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect area(QPoint(0, 0), size());
        p.fillRect(area, kBackground);
        p.setPen(Qt::white);
        p.drawText(area.adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, message_);
    }

  private:
    QString message_;
};

// On xcb a window's first mapping arrives as two exposures (the map notice and the server's
// expose), and the threaded render loop answers each with a whole frame that the interface
// thread waits for: at the start, the second one held the first posters back by a frame's
// drawing (tens of milliseconds in software). An exposure of a window that already was and
// still is exposed only asks for a new frame, drawn in full without the interface waiting.
class QuickWindow : public QQuickWindow {
  protected:
    void exposeEvent(QExposeEvent* event) override {
        const bool again = wasExposed_ && isExposed();
        wasExposed_ = isExposed();
        if (again)
            update();
        else
            QQuickWindow::exposeEvent(event);
    }

  private:
    bool wasExposed_ = false;
};

} // namespace

HostWindow::HostWindow(RemoteChannel* channel, QObject* parent)
    : QObject(parent), channel_(channel) {}

HostWindow::~HostWindow() {
    notifier_.reset();
    root_.reset();
    engine_.reset();
    window_.reset();
}

bool HostWindow::create() {
    window_ = std::make_unique<QuickWindow>();
    window_->setTitle(QString::fromLatin1(kWindowTitle));
    window_->setColor(kBackground);
    window_->setGeometry(10, 10, 1440, 860);
    // The xcb platform takes the WM_CLASS class from the application name once, at the first
    // native window; the name goes back afterwards because the per-user folders derive from it.
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QString::fromLatin1(kWindowClass));
    window_->create();
    QCoreApplication::setApplicationName(name);
    window_->installEventFilter(this);
    return window_->handle() != nullptr;
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_.get() || event->type() != QEvent::Close) return false;
    event->ignore();
    QCoreApplication::quit();
    return true;
}

std::optional<QString> HostWindow::load_interface(const QString& data_dir,
                                                  const QStringList& arguments) {
    engine_ = std::make_unique<QQmlEngine>();
    engine_->addImportPath(data_dir);
    connect(engine_.get(), &QQmlEngine::quit, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    connect(engine_.get(), &QQmlEngine::exit, qApp, &QCoreApplication::exit, Qt::QueuedConnection);

    QQmlComponent component(engine_.get());
    component.setData("import Vantrel\nMain {}\n", QUrl());
    if (component.isError()) return component.errorString().trimmed();
    QObject* object = component.beginCreate(engine_->rootContext());
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        delete object;
        return component.isError() ? component.errorString().trimmed()
                                   : QStringLiteral("The interface has no view.");
    }
    component.setInitialProperties(
        item, {{QStringLiteral("arguments"), arguments},
               {QStringLiteral("hostChannel"), QVariant::fromValue<QObject*>(channel_)}});
    item->setParentItem(window_->contentItem());
    component.completeCreate();
    if (component.isError()) {
        delete item;
        return component.errorString().trimmed();
    }
    root_.reset(item);
    return std::nullopt;
}

bool HostWindow::interface_failed() const {
    return root_ && root_->property("startFailed").toBool();
}

void HostWindow::serve(vt::platform::SingleInstance instance) {
    instance_.emplace(std::move(instance));
    notifier_ = std::make_unique<QSocketNotifier>(instance_->descriptor(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &HostWindow::receive_one);
}

void HostWindow::receive_one() {
    auto message = instance_->receive(std::chrono::milliseconds(500));
    if (!message) {
        if (message.error() != "No sender is waiting.")
            qWarning("host: %s", message.error().c_str());
        return;
    }
    if (message->tag != vt::platform::kLinkTag) return;
    switch (classify_forwarded(message->body)) {
    case LinkRequest::front:
        qInfo("host: a later start asked for the window");
        bring_to_front();
        break;
    case LinkRequest::open:
        qInfo("host: a link was forwarded (%zu bytes)", message->body.size());
        bring_to_front();
        channel_->invoke(QStringLiteral("open"), QString::fromStdString(message->body));
        break;
    case LinkRequest::play:
        qInfo("host: an address to play was forwarded (%zu bytes)", message->body.size());
        bring_to_front();
        channel_->invoke(QStringLiteral("play"),
                         QString::fromStdString(message->body.substr(kPlayPrefix.size())));
        break;
    case LinkRequest::refuse:
        qWarning("host: a forwarded link was refused");
        break;
    }
}

void HostWindow::bring_to_front() {
    if (!window_ || !window_->isVisible()) return;
    window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
    window_->raise();
    window_->requestActivate();
}

std::unique_ptr<QWindow> show_error_window(const QString& message) {
    auto window = std::make_unique<ErrorWindow>(message);
    window->setTitle(QString::fromLatin1(kWindowTitle));
    window->resize(720, 360);
    window->show();
    return window;
}

} // namespace vt::host
