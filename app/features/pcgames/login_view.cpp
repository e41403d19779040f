/*
 * Runs a sign-in page in an embedded web view and offers the arrow and OK keys to the page's
 * navigation before the page itself sees them. start() makes the view and connects its signals;
 * afterwards addresses, finished loads and focus changes come back through them to the callbacks
 * given to follow() and drive(). Focus steers the key handling: the focused item inside the view
 * gets an event filter, moved along as the focus moves. A failed load's reason waits in failure_
 * until the driver reports the end of that load.
 */
#include "features/pcgames/login_view.h"

#include "controls/web_view_driver.h"

#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <optional>
#include <utility>

namespace vt::pcgames {
namespace {

// QtWebEngine's error domains (WebEngineLoadingInfo.ErrorDomain).
enum Domain {
    internalDomain = 1,
    connectionDomain = 2,
    certificateDomain = 3,
    httpDomain = 4,
    ftpDomain = 5,
    dnsDomain = 6,
    httpStatusDomain = 7,
};

// Chromium's network errors that say more than "it didn't load", in plain words.
struct NetFailure {
    int code;
    const char* words;
};
// Searched by code alone, whatever the domain; a code that isn't here falls back to
// pageLoadFailure()'s wording for its domain.
constexpr NetFailure kNetFailures[] = {
    {-106, "This computer isn't connected to the internet."},
    {-105, "The store's server can't be found. Check the internet connection."},
    {-137, "The store's server can't be found. Check the internet connection."},
    {-7, "The store's server didn't answer in time. Try again."},
    {-118, "The store's server didn't answer in time. Try again."},
    {-100, "The store's server closed the connection. Try again."},
    {-101, "The store's server closed the connection. Try again."},
    {-102, "The store's server can't be reached. Check the internet connection."},
    {-104, "The store's server can't be reached. Check the internet connection."},
    {-109, "The store's server can't be reached. Check the internet connection."},
    {-312, "The sign-in page's address isn't one the browser opens."},
};

// Both Return and the keypad's Enter count as OK. Any other key gives nullopt, which the event
// filter takes as possible typing.
std::optional<PageKey> pageKeyOf(int key) {
    switch (key) {
    case Qt::Key_Up:
        return PageKey::up;
    case Qt::Key_Down:
        return PageKey::down;
    case Qt::Key_Left:
        return PageKey::left;
    case Qt::Key_Right:
        return PageKey::right;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return PageKey::ok;
    default:
        return std::nullopt;
    }
}

// PcLoginWebView.qml: the driver's view, and address(url) for every navigation,
// failed(domain, code) before a load ends badly.
class QuickLoginView final : public QObject, public LoginView {
    Q_OBJECT
  public:
    explicit QuickLoginView(QQuickItem* holder)
        : driver_(holder, QStringLiteral("The web view is gone.")) {}
    ~QuickLoginView() override { unfilter(); }

    // Nothing else here works before this has succeeded, since the view and its signals exist only
    // from here on. On failure done gets the error and nothing is connected.
    void start(Done done) override {
        if (!driver_.make("PcLoginWebView", "pcgames: the sign-in view"))
            return done(tl::unexpected(QStringLiteral("The web view can't be made.")));
        QQuickItem* view = driver_.view();
        connect(view, SIGNAL(address(QString)), this, SLOT(onAddress(QString)));
        connect(view, SIGNAL(failed(int, int)), this, SLOT(onFailed(int, int)));
        connect(view, SIGNAL(finished(bool, QString)), this, SLOT(onLoaded(bool)));
        connect(view, &QQuickItem::windowChanged, this, &QuickLoginView::watch);
        // windowChanged tells only of later changes, so the window the view is already in has to
        // be taken up here.
        watch(view->window());
        done({});
    }

    void follow(Address onAddress) override { address_ = std::move(onAddress); }

    void load(const QString& url, Done done) override {
        // A reason left by an earlier load must not be shown for this one.
        failure_.clear();
        const bool loading = driver_.load(url, [this, done](bool ok, const QString& why) {
            if (ok) return done({});
            // The browser's own words (an error page's markup, "net::ERR_…") never show.
            QString words = std::exchange(failure_, QString());
            // failure_ is filled by onFailed() before the load ends badly. When it is empty, only
            // the driver's own sentence about a stopped view passes through; any other text is
            // replaced by the general one.
            if (words.isEmpty())
                words = why == QLatin1String("The web view stopped.")
                            ? why
                            : QStringLiteral("The page didn't load. Try again.");
            done(tl::unexpected(words));
        });
        // The callback above holds a copy of done, so done can still be called here when the load
        // couldn't begin.
        if (!loading) done(tl::unexpected(QStringLiteral("The web view is gone.")));
    }

    void run(const QString& script, Answer done) override { driver_.run(script, std::move(done)); }

    QQuickItem* item() const override { return driver_.view(); }

    void drive(PageInput input) override {
        // The new callbacks aren't told of a focus the view already holds: watch() returns at once
        // for an unchanged window, and focusMoved() reports changes only. focused() answers for
        // the present state.
        input_ = std::move(input);
        if (QQuickItem* view = driver_.view()) watch(view->window());
    }

    bool focused() const override { return inView(window_ ? window_->activeFocusItem() : nullptr); }

  public slots:
    void onAddress(const QString& url) {
        // A copy: the follower may stop following (or release the view) while it runs.
        if (Address follower = address_) follower(url);
    }
    void onFailed(int domain, int code) { failure_ = pageLoadFailure(domain, code); }
    void onLoaded(bool ok) {
        if (ok && input_.loaded) input_.loaded();
    }

  protected:
    // The view's focused part (the browser's own item inside it): the arrows and OK go to the
    // page's navigation, unless the user has been typing there on a keyboard (then Left and
    // Right move the caret and Return is the page's own). Releases go where their presses went.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
        // The filter stays on its last item after the focus has left the view, so the item is
        // checked again for each key.
        if (!inView(qobject_cast<QQuickItem*>(watched))) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // remove() is true only if the press was taken, so the page never gets a release without
        // its press. This comes before the modifier test: a Shift pressed in between doesn't send
        // the release elsewhere.
        if (type == QEvent::KeyRelease) return taken_.remove(key->key());
        if (key->modifiers() &
            (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const std::optional<PageKey> page = pageKeyOf(key->key());
        if (!page) {
            // A printable character marks the user as typing. Backspace or Tab carry no printable
            // text and leave the mark as it was.
            if (!key->text().isEmpty() && key->text().front().isPrint()) typed_ = true;
            return false;
        }
        const bool across = *page == PageKey::left || *page == PageKey::right;
        // After typing "a", Left, Right and Return go to the page, while Up and Down are still
        // offered to the navigation.
        if (typed_ && (across || *page == PageKey::ok)) return false;
        if (!input_.key || !input_.key(*page)) return false;
        // Moving up or down leaves the field being typed in, so Left, Right and OK navigate again.
        if (!across) typed_ = false;
        taken_.insert(key->key());
        return true;
    }

  private:
    // True for the view itself and for anything below it, as the browser's focused item is a
    // descendant. False when either item is null, so callers needn't check.
    bool inView(QQuickItem* item) const {
        QQuickItem* view = driver_.view();
        return view && item && (item == view || view->isAncestorOf(item));
    }

    // Follows the focus of one window at a time. The old window is disconnected first, or its
    // focus changes would go on calling focusMoved(); a null window counts as the focus being
    // lost.
    void watch(QQuickWindow* window) {
        if (window == window_) return;
        if (window_) disconnect(window_, nullptr, this, nullptr);
        window_ = window;
        if (window_)
            connect(window_, &QQuickWindow::activeFocusItemChanged, this,
                    &QuickLoginView::focusMoved);
        focusMoved();
    }

    void focusMoved() {
        QQuickItem* item = window_ ? window_->activeFocusItem() : nullptr;
        const bool now = inView(item);
        // Done before the early return below, because the focus can pass between two items inside
        // the view without focused_ changing, and the filter has to go along.
        if (now && item != filtered_) {
            unfilter();
            filtered_ = item;
            item->installEventFilter(this);
        }
        if (now == focused_) return;
        focused_ = now;
        // Typing counts only for one stay in the view; coming back starts with the arrows
        // navigating.
        typed_ = false;
        if (input_.focus) input_.focus(now);
    }

    void unfilter() {
        if (filtered_) filtered_->removeEventFilter(this);
        filtered_ = nullptr;
    }

    controls::WebViewDriver driver_;
    Address address_;
    PageInput input_;
    // Both pointers turn null when the browser or the scene deletes the object, which the null
    // checks in watch() and unfilter() rely on.
    QPointer<QQuickWindow> window_;
    QPointer<QQuickItem> filtered_;
    QSet<int> taken_;
    QString failure_;
    bool focused_ = false;
    bool typed_ = false;
};

} // namespace

// The order decides the wording: HTTP statuses and certificates go by domain before the table is
// searched, and the domain's general sentence comes last. Domain 7 with code 404 gives "error
// 404"; domain 2 with -118 gives the timeout sentence; domain 2 with an unlisted code gives "can't
// be reached".
QString pageLoadFailure(int domain, int code) {
    if (domain == httpStatusDomain)
        return QStringLiteral("The store's server answered with error %1. Try again in a while.")
            .arg(code);
    if (domain == certificateDomain)
        return QStringLiteral("The page's security certificate isn't valid, so it wasn't opened.");
    for (const NetFailure& f : kNetFailures)
        if (f.code == code) return QString::fromUtf8(f.words);
    if (domain == connectionDomain || domain == dnsDomain)
        return QStringLiteral(
            "The store's server can't be reached. Check the internet connection.");
    return QStringLiteral("The page didn't load. Try again.");
}

// The view has no QObject parent, so the returned pointer is its only owner. The web view itself
// isn't made until start().
std::unique_ptr<LoginView> quickLoginView(QQuickItem* holder) {
    return std::make_unique<QuickLoginView>(holder);
}

} // namespace vt::pcgames

#include "login_view.moc"
