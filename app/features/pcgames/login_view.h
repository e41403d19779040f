#pragma once
// LoginView: the web sign-in's embedded browser behind the operations the sign-in needs: start
// it (pop-ups open in the same view), follow its addresses (one per navigation), load a page,
// run a script in the page, and hand the couch's keys to the page while the view holds the
// focus. Releasing it (its destructor) drops the view and every pending answer. The program's is
// a WebEngineView made from PcLoginWebView.qml; tests give their own.

#include "features/pcgames/page_nav.h"

#include <QString>
#include <functional>
#include <memory>
#include <tl/expected.hpp>

class QQuickItem;

namespace vt::pcgames {

// What the couch's keys do while the view holds the focus: `key` gets the arrows and OK (true
// when taken; the rest reach the page as they are, typing included), `focus` each time the
// view takes or loses the focus, `loaded` each time a page has loaded.
struct PageInput {
    std::function<bool(PageKey)> key;
    std::function<void(bool focused)> focus;
    std::function<void()> loaded;
};

class LoginView {
  public:
    using Done = std::function<void(tl::expected<void, QString>)>;
    using Answer = std::function<void(tl::expected<QString, QString>)>;
    using Address = std::function<void(const QString& url)>;
    virtual ~LoginView() = default;
    // Makes the view; a failure names why it can't be used.
    virtual void start(Done done) = 0;
    // Every address the view goes to from now on; an empty function stops following.
    virtual void follow(Address onAddress) = 0;
    // Loads a page; done when its loading ends. A later load drops the earlier one's done.
    virtual void load(const QString& url, Done done) = 0;
    // Runs a script in the page and gives its result as text.
    virtual void run(const QString& script, Answer done) = 0;
    // The view's item once made, for the screen to show (null in tests).
    virtual QQuickItem* item() const { return nullptr; }
    // The couch's keys and the focus, from now on; an empty input stops it.
    virtual void drive(PageInput input) { (void)input; }
    // Whether the view holds the focus now.
    virtual bool focused() const { return false; }
};

// A load that failed, in plain words: by QtWebEngine's error domain and code (HTTP statuses,
// Chromium's network errors), never the browser's own text.
QString pageLoadFailure(int domain, int code);

// The program's, made over holder's QML engine as a child item filling holder.
std::unique_ptr<LoginView> quickLoginView(QQuickItem* holder);

} // namespace vt::pcgames
