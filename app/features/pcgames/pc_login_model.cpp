/*
 * Runs a store's web sign-in as a chain of asynchronous steps: start() asks the core for the page
 * address, open() makes the view and loads the page, onAddress() looks for a code and exchange()
 * hands it to the core. Callbacks hold a weak pointer to alive_ and give up once it has expired,
 * so a late reply never reaches a destroyed model. ready_, exchanging_ and error_ carry the
 * progress to QML through signInChanged. Focus and keys take a side path into page_, which runs
 * its scripts through the same view.
 */
#include "features/pcgames/pc_login_model.h"

#include "bridge/json_read.h"
#include "input/bindings.h"
#include "vantrel_names.h"

#include <QQuickItem>

namespace vt::pcgames {
namespace {

// Epic's redirect page shows its JSON a moment after the address changes.
constexpr int kPageSettleMs = 400;

// "Epic Games' page", "GOG's page".
QString possessive(const QString& name) {
    return name + (name.endsWith(u's') ? QStringLiteral("'") : QStringLiteral("'s"));
}

} // namespace

// The maker is set in the body because it reads holder_ only when open() calls it, so a holder
// given after construction is still the one used.
PcLoginModel::PcLoginModel(QObject* parent) : PcLoginModel(programEnv(), {}, parent) {
    makeView_ = [this] { return quickLoginView(holder_); };
}

// page_ looks view_ up for each script, so it can exist before the view does. With no view, the
// script is answered with an error instead of being dropped.
PcLoginModel::PcLoginModel(FeatureEnv& env, MakeView makeView, QObject* parent)
    : QObject(parent), env_(env), makeView_(std::move(makeView)),
      page_([this](const QString& script, LoginView::Answer done) {
          if (!view_) return done(tl::unexpected(QStringLiteral("The web view is gone.")));
          view_->run(script, std::move(done));
      }) {}

// An id of 0 means nothing was registered. The view's callbacks are cleared here, while the
// members they use still exist.
PcLoginModel::~PcLoginModel() {
    *alive_ = false;
    if (remoteHandler_) env_.host.removeRemoteHandler(remoteHandler_);
    if (pageTimer_) env_.clock.cancelTimer(pageTimer_);
    if (view_) {
        view_->follow({});
        view_->drive({});
    }
}

bool PcLoginModel::onRemote(input::RemoteCommand command) {
    using input::RemoteCommand;
    static constexpr input::RemoteBinding<PcLoginModel> kPage[] = {
        {RemoteCommand::up, &PcLoginModel::pageUp},
        {RemoteCommand::down, &PcLoginModel::pageDown},
        {RemoteCommand::left, &PcLoginModel::pageLeft},
        {RemoteCommand::right, &PcLoginModel::pageRight},
        {RemoteCommand::select, &PcLoginModel::pageOk},
    };
    // Returns false, leaving the command unhandled, until the view exists, its page has loaded and
    // it holds the focus.
    if (!view_ || !ready_ || !view_->focused()) return false;
    return input::dispatch<PcLoginModel>(*this, kPage, command);
}

void PcLoginModel::focusPage() {
    if (QQuickItem* item = view_ ? view_->item() : nullptr) item->forceActiveFocus();
}

void PcLoginModel::setStore(const QString& store) {
    if (store == store_) return;
    store_ = store;
    emit storeChanged();
}

void PcLoginModel::setHolder(QQuickItem* holder) {
    if (holder == holder_) return;
    holder_ = holder;
    emit holderChanged();
}

// started_ is never reset, so a second call does nothing, even after a failure. The store must be
// set before this call, as its id goes out with the request.
void PcLoginModel::start() {
    if (started_) return;
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::pcgames_loginUrl, {{"store", store_}},
                   [this, alive](tl::expected<QJsonValue, QString> r) {
                       if (alive.expired()) return;
                       if (!r) return failToOpen(r.error());
                       const QString page = json::text(*r);
                       if (page.isEmpty()) return failToOpen(QStringLiteral("No page came back."));
                       open(page);
                   });
}

void PcLoginModel::failToOpen(const QString& why) {
    error_ = possessive(storeName(store_)) + QStringLiteral(" sign-in page couldn't open: ") + why;
    emit signInChanged();
}

// pages_ is filled before anything loads, because onAddress() checks each address against it.
void PcLoginModel::open(const QString& page) {
    pages_ = LoginPages::of(store_, page);
    view_ = makeView_();
    if (!view_) return failToOpen(QStringLiteral("The web view can't be made."));
    std::weak_ptr<bool> alive = alive_;
    view_->start([this, alive, page](tl::expected<void, QString> made) {
        if (alive.expired() || !view_) return;
        if (!made) return failToOpen(made.error());
        // Following and driving are set up before load(), so the addresses of the first load are
        // watched too.
        view_->follow([this, alive](const QString& address) {
            if (!alive.expired()) onAddress(address);
        });
        // The focus can arrive before the page is ready. It is then only remembered, and the
        // load's callback enters the page; if the page is ready first, the focus change enters it.
        view_->drive({[this, alive](PageKey key) { return !alive.expired() && page_.key(key); },
                      [this, alive](bool focused) {
                          if (alive.expired() || focused == pageFocused_) return;
                          pageFocused_ = focused;
                          emit pageFocusChanged();
                          if (focused && ready_) page_.enter();
                      },
                      [this, alive] {
                          if (!alive.expired() && pageFocused_ && ready_) page_.enter();
                      }});
        remoteHandler_ = env_.host.addRemoteHandler(
            [this, alive](input::RemoteCommand c) { return !alive.expired() && onRemote(c); });
        view_->load(page, [this, alive](tl::expected<void, QString> loaded) {
            if (alive.expired()) return;
            if (!loaded) return failToOpen(loaded.error());
            ready_ = true;
            emit signInChanged();
            if (pageFocused_) page_.enter();
        });
    });
}

// Forgetting comes before the exchanging_ check, so the focus memory is dropped even while a code
// is being handed over.
void PcLoginModel::onAddress(const QString& address) {
    // Another page: what was focused in the last one is gone.
    page_.forget();
    if (exchanging_) return;
    const std::optional<FoundCode> found = codeAt(pages_, address);
    if (!found) return;
    // A code carried by the address goes out at once; one shown in the page's text has to wait for
    // that text.
    if (!found->inPage) return exchange(found->code);
    std::weak_ptr<bool> alive = alive_;
    // A newer match restarts the wait: with matches at 0 ms and 300 ms, the text is read once, at
    // about 700 ms.
    if (pageTimer_) env_.clock.cancelTimer(pageTimer_);
    pageTimer_ = env_.clock.startTimer(kPageSettleMs, false, [this, alive] {
        if (alive.expired()) return;
        pageTimer_ = 0;
        // exchanging_ is checked again because another address may have delivered a code during
        // the wait.
        if (!view_ || exchanging_) return;
        view_->run(QStringLiteral("document.body.innerText"),
                   [this, alive](tl::expected<QString, QString> text) {
                       if (alive.expired() || !text) return;
                       exchange(epicPageCode(*text));
                   });
    });
}

// One code is exchanged at a time, and an empty one, such as from a page text without a code, is
// ignored.
void PcLoginModel::exchange(const QString& code) {
    if (code.isEmpty() || exchanging_) return;
    exchanging_ = true;
    emit signInChanged();
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::pcgames_loginCode, {{"store", store_}, {"code", code}},
                   [this, alive](tl::expected<QJsonValue, QString> r) {
                       if (alive.expired()) return;
                       exchanging_ = false;
                       // Popping comes last, as it can take the screen and this model with it.
                       // After a failure exchanging_ is false again, so a later address can try
                       // another code.
                       if (r) {
                           emit signInChanged();
                           env_.nav.pop();
                           return;
                       }
                       error_ = r.error();
                       emit signInChanged();
                   });
}

} // namespace vt::pcgames
