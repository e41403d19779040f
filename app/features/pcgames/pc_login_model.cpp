#include "pc_login_model.h"

#include "json_read.h"
#include "vantrel_names.h"

namespace vt::pcgames {
namespace {

// Epic's redirect page shows its JSON a moment after the address changes.
constexpr int kPageSettleMs = 400;

} // namespace

PcLoginModel::PcLoginModel(QObject* parent) : PcLoginModel(programEnv(), {}, parent) {
    makeView_ = [this] { return quickLoginView(holder_); };
}

PcLoginModel::PcLoginModel(FeatureEnv& env, MakeView makeView, QObject* parent)
    : QObject(parent), env_(env), makeView_(std::move(makeView)) {}

PcLoginModel::~PcLoginModel() {
    *alive_ = false;
    if (pageTimer_) env_.clock.cancelTimer(pageTimer_);
    if (view_) view_->follow({});
}

void PcLoginModel::setStore(const QString& store) {
    if (store == store_) return;
    store_ = store;
    emit changed();
}

void PcLoginModel::setHolder(QQuickItem* holder) {
    if (holder == holder_) return;
    holder_ = holder;
    emit changed();
}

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
    error_ = storeName(store_) + QStringLiteral("'s sign-in page couldn't open: ") + why;
    emit changed();
}

void PcLoginModel::open(const QString& page) {
    pages_ = LoginPages::of(store_, page);
    view_ = makeView_();
    if (!view_) return failToOpen(QStringLiteral("The web view can't be made."));
    std::weak_ptr<bool> alive = alive_;
    view_->start([this, alive, page](tl::expected<void, QString> made) {
        if (alive.expired() || !view_) return;
        if (!made) return failToOpen(made.error());
        view_->follow([this, alive](const QString& address) {
            if (!alive.expired()) onAddress(address);
        });
        view_->load(page, [this, alive](tl::expected<void, QString> loaded) {
            if (alive.expired()) return;
            if (!loaded) return failToOpen(loaded.error());
            ready_ = true;
            emit changed();
        });
    });
}

void PcLoginModel::onAddress(const QString& address) {
    if (exchanging_) return;
    const std::optional<FoundCode> found = codeAt(pages_, address);
    if (!found) return;
    if (!found->inPage) return exchange(found->code);
    std::weak_ptr<bool> alive = alive_;
    if (pageTimer_) env_.clock.cancelTimer(pageTimer_);
    pageTimer_ = env_.clock.startTimer(kPageSettleMs, false, [this, alive] {
        if (alive.expired()) return;
        pageTimer_ = 0;
        if (!view_ || exchanging_) return;
        view_->run(QStringLiteral("document.body.innerText"),
                   [this, alive](tl::expected<QString, QString> text) {
                       if (alive.expired() || !text) return;
                       exchange(epicPageCode(*text));
                   });
    });
}

void PcLoginModel::exchange(const QString& code) {
    if (code.isEmpty() || exchanging_) return;
    exchanging_ = true;
    emit changed();
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::pcgames_loginCode, {{"store", store_}, {"code", code}},
                   [this, alive](tl::expected<QJsonValue, QString> r) {
                       if (alive.expired()) return;
                       exchanging_ = false;
                       if (r) {
                           emit changed();
                           env_.nav.pop();
                           return;
                       }
                       error_ = r.error();
                       emit changed();
                   });
}

} // namespace vt::pcgames
