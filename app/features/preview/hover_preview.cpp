/*
 * Shows a card beside a poster that stays hovered, with the title's facts and, if the setting
 * allows, its trailer in a web view. active() starts a delay, show() places the card from what the
 * poster knows and asks the core for more, and lookedUp() fills it in and starts the trailer. The
 * page is then polled until its video runs. hide() undoes whatever stage was reached. Replies can
 * arrive after the pointer has moved on, so they are checked against the current card, title or
 * timer first.
 */
#include "features/preview/hover_preview.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "features/collections/collection_route.h"
#include "features/details/trailer_model.h"
#include "state/records/title.h"

#include <QJSEngine>
#include <QJSValue>
#include <QJsonArray>
#include <QQuickItem>
#include <algorithm>

namespace vt::preview {
namespace {

// Takes numbers too, so a runtime given as 120 becomes "120"; other types give an empty string,
// which factsOf() skips.
QString text(const QJsonValue& value) {
    if (value.isString()) return value.toString().trimmed();
    if (value.isDouble()) return QString::number(value.toDouble());
    return {};
}

// A poster's title as QML hands it: a MetaPreview, its JSON, or a script object.
QJsonObject itemJson(QVariant item) {
    // The script wrapper comes off first, since what it holds may itself be one of the types
    // tested below.
    if (item.metaType() == QMetaType::fromType<QJSValue>())
        item = item.value<QJSValue>().toVariant();
    if (item.metaType() == QMetaType::fromType<MetaPreview>())
        return item.value<MetaPreview>().json();
    if (item.metaType() == QMetaType::fromType<QJsonObject>()) return item.toJsonObject();
    return QJsonValue::fromVariant(item).toObject();
}

} // namespace

// Joins what is known and skips the rest, with three genres at most: "2019  ·  ★ 7.8  ·  120  ·
// Drama". The runtime is read only from meta, so it is missing until the lookup has answered.
QString factsOf(const QJsonObject& title, const QJsonObject& meta) {
    const MetaPreview t(title);
    QStringList facts;
    if (const QString year = t.year(); !year.isEmpty()) facts << year;
    if (const QString rating = t.rating(); !rating.isEmpty())
        facts << QString::fromUtf8("\u2605 ") + rating;
    if (const QString runtime = text(meta.value("runtime")); !runtime.isEmpty()) facts << runtime;
    const QStringList genres = t.genres();
    for (int i = 0; i < genres.size() && i < 3; ++i)
        facts << genres[i];
    return facts.join(QString::fromUtf8("  \u00b7  "));
}

HoverPreview::HoverPreview(FeatureEnv& env, MakeView makeView, QString videoSite, QObject* parent)
    : QObject(parent), env_(env), makeView_(std::move(makeView)), site_(std::move(videoSite)) {
    env_.nav.followCurrentTab(this, [this](AppTab::Tab) { hide(); });
}

// The timers' callbacks use this directly, so none may fire after the object is gone.
HoverPreview::~HoverPreview() {
    cancelShowTimer();
    cancelPoll();
}

HoverPreview& HoverPreview::of(FeatureEnv& env) {
    return env.shared.get<HoverPreview>([&env] {
        return std::make_unique<HoverPreview>(env, quickTrailerView, details::videoSite());
    });
}

HoverPreview* HoverPreview::create(QQmlEngine*, QJSEngine*) {
    HoverPreview* p = &of(programEnv());
    // The object belongs to env.shared; without this the QML engine could take ownership and
    // delete it too.
    QJSEngine::setObjectOwnership(p, QJSEngine::CppOwnership);
    return p;
}

void HoverPreview::setLayer(QQuickItem* layer) {
    if (layer_ == layer) return;
    layer_ = layer;
    emit layerChanged();
}

bool HoverPreview::setting(const QString& key, bool fallback) const {
    const QJsonValue value = env_.host.setting(key);
    return value.isBool() ? value.toBool() : fallback;
}

bool HoverPreview::enabled() const {
    const RouteKind::Kind top = env_.nav.topKind();
    return setting("hoverPreviews", true) &&
           (top == RouteKind::main || top == RouteKind::collection);
}

// Browsers commonly allow autoplay only when muted, and the embedded player loops a single video
// only when playlist names it again.
QString HoverPreview::embedUrl(const QString& trailerId) const {
    return site_ + "/embed/" + trailerId +
           "?autoplay=1&mute=1&controls=0&disablekb=1&fs=0&iv_load_policy=3&modestbranding=1"
           "&rel=0&playsinline=1&loop=1&playlist=" +
           trailerId;
}

QString HoverPreview::pollScript() {
    return QStringLiteral(
        "(function(){"
        "if(!document.getElementById('vt-preview-chrome')){"
        "var s=document.createElement('style');s.id='vt-preview-chrome';"
        "s.textContent='.ytp-chrome-top,.ytp-pause-overlay,.ytp-watermark,.ytp-gradient-top,"
        ".ytp-chrome-bottom,.ytp-spinner{display:none!important}';"
        "(document.head||document.documentElement).appendChild(s);}"
        "if(document.querySelector('.ytp-error'))return 'error';"
        "var v=document.querySelector('video');"
        "if(v&&!v.paused&&v.currentTime>0.3)return 'playing';"
        "return 'wait';})()");
}

void HoverPreview::active(QQuickItem* card, QQuickItem* anchor, const QVariant& item,
                          bool isActive) {
    if (!card) return;
    if (!isActive) {
        // A card's leave can come after the next card's enter, so it cancels only what belongs to
        // that card.
        if (card == candidate_) {
            cancelShowTimer();
            candidate_ = nullptr;
        }
        if (card == shown_) hide();
        return;
    }
    cancelShowTimer();
    candidate_ = card;
    if (shown_ && shown_ != card) {
        hide();
        // hide() has just cleared candidate_.
        candidate_ = card;
    }
    if (!enabled()) return;
    // The items can be destroyed during the delay, so they are held weakly, while the title's data
    // is copied now.
    QPointer<QQuickItem> at(anchor ? anchor : card);
    const QJsonObject json = itemJson(item);
    showTimer_ = env_.clock.startTimer(kShowMs, false, [this, card = QPointer(card), at, json] {
        // The timer has fired, so its id is dropped before anything tries to cancel it.
        showTimer_ = 0;
        candidate_ = nullptr;
        // A card without a window is no longer in a scene and has no place to show beside.
        if (card && card->window()) show(card, at ? at.data() : card.data(), json);
    });
}

void HoverPreview::gone(QQuickItem* card) {
    if (card && (card == shown_ || card == candidate_)) hide();
}

void HoverPreview::cancelShowTimer() {
    if (showTimer_) env_.clock.cancelTimer(std::exchange(showTimer_, 0));
}

void HoverPreview::cancelPoll() {
    if (pollTimer_) env_.clock.cancelTimer(std::exchange(pollTimer_, 0));
}

void HoverPreview::setTrailerShown(const QString& id) {
    if (trailerShown_ == id) return;
    trailerShown_ = id;
    emit trailerShownChanged();
}

void HoverPreview::setTrailerNote(const QString& note) {
    if (trailerNote_ == note) return;
    trailerNote_ = note;
    // The note has no signal of its own and shares the trailer's.
    emit trailerShownChanged();
}

void HoverPreview::blank() {
    // Loading a blank page stops the trailer but keeps the view for the next one.
    if (view_) view_->load(QString::fromLatin1(kBlank), [](bool) {});
}

void HoverPreview::hide() {
    cancelShowTimer();
    candidate_ = nullptr;
    cancelPoll();
    // shown_ may already be null if its item was destroyed, so a filled card_ also counts as
    // shown.
    const bool wasShown = shown_ || !card_.isEmpty();
    shown_ = nullptr;
    anchor_ = nullptr;
    card_.clear();
    if (wasShown) emit cardChanged();
    setTrailerShown({});
    setTrailerNote({});
    if (viewInUse_) {
        viewInUse_ = false;
        blank();
    }
}

void HoverPreview::show(QQuickItem* card, QQuickItem* anchor, const QJsonObject& item) {
    cancelPoll();
    card_.clear();
    setTrailerShown({});
    setTrailerNote({});
    shown_ = card;
    anchor_ = anchor;
    item_ = item;
    if (!layer_) {
        emit cardChanged();
        return;
    }
    ++entry_;
    // The card appears at once with the poster's own data; the lookup only adds to it.
    rebuild();
    const QString id = MetaPreview(item).id();
    if (metas_.contains(id)) return lookedUp(id);
    // The answer on its way calls lookedUp(), which will find this title shown.
    if (looking_.contains(id)) return;
    looking_.insert(id);
    QPointer<HoverPreview> preview(this);
    env_.core.call(
        names::cmd::meta_find, QJsonObject{{"type", MetaPreview(item).type()}, {"id", id}},
        [preview, id](tl::expected<QJsonValue, QString> reply) {
            if (!preview) return;
            preview->looking_.remove(id);
            // A failed lookup is stored as an empty object: the title isn't asked for again, and
            // rebuild() falls back to the poster's data.
            preview->metas_[id] = reply && reply->isObject() ? reply->toObject() : QJsonObject();
            preview->lookedUp(id);
        });
}

// The title's lookup is done: the shown card, if it is still this title's, shows all of it
// and its trailer.
void HoverPreview::lookedUp(const QString& id) {
    // The answer may be for a title whose card has since closed or been replaced.
    if (!shown_ || MetaPreview(item_).id() != id) return;
    rebuild();
    const QJsonObject meta = metas_.value(id);
    if (!setting("hoverTrailers", false) || meta.isEmpty()) return;
    const QStringList trailers = vt::json::texts(meta.value("trailers"));
    // The id comes from an add-on: only a video-site id is ever loaded.
    if (!trailers.isEmpty() && details::validTrailerId(trailers.front()))
        playTrailer(trailers.front());
}

void HoverPreview::rebuild() {
    if (!shown_ || !layer_) return;
    const QJsonObject meta = metas_.value(MetaPreview(item_).id());
    const QJsonObject title = meta.isEmpty() ? item_ : meta;
    const MetaPreview t(title);
    QQuickItem* at = anchor_ ? anchor_.data() : shown_.data();
    // The card is drawn in the layer, so the poster's rectangle is converted to the layer's
    // coordinates.
    const QRectF place = at->mapRectToItem(layer_, QRectF(0, 0, at->width(), at->height()));
    const double width = at->width() > 0 ? place.width() : kCardWidth;
    const bool laidOut = at->width() > 0;
    // A poster that starts beyond the kLeftPast share of the layer's width gets its card on the
    // left, where there is room. One not laid out yet has width 0; it counts as kCardWidth wide
    // and opens to the right.
    const bool left = laidOut && place.left() > layer_->width() * kLeftPast;
    const double x = left ? place.left() - kWidth - kGap : place.left() + width + kGap;
    // Keeps the card's lower edge kGap above the layer's. In a layer too low for the card this is
    // 0, and the clamp below raises its upper limit to kGap so that the limits stay in order.
    const double maxY = std::max(0.0, layer_->height() - kHeight - kGap);
    const QString backdrop = t.backdropUrl();
    card_ = QVariantMap{{"name", t.name()},
                        {"facts", factsOf(title, meta)},
                        {"description", t.description()},
                        {"picture", backdrop.isEmpty() ? t.poster() : backdrop},
                        {"x", x},
                        {"y", std::clamp(place.top(), kGap, std::max(kGap, maxY))},
                        {"opensLeft", left}};
    emit cardChanged();
}

// Starts the web view on first use and calls done with the outcome. Callers during the start are
// queued, and a settled outcome, failure included, is answered straight away without another try.
void HoverPreview::ensureView(std::function<void(bool)> done) {
    if (start_ == Start::ok || start_ == Start::failed) return done(start_ == Start::ok);
    startWaiters_.push_back(std::move(done));
    if (start_ == Start::pending) return;
    start_ = Start::pending;
    view_ = makeView_ ? makeView_(layer_) : nullptr;
    auto finish = [this](bool ok) {
        start_ = ok ? Start::ok : Start::failed;
        if (!ok) view_.reset();
        emit webViewChanged();
        // The list is emptied before the calls, so a waiter that comes back to ensureView() can't
        // change it during the loop.
        for (auto& waiter : std::exchange(startWaiters_, {}))
            waiter(ok);
    };
    if (!view_) return finish(false);
    // The page process gone (or refused to start, as the web engine's sandbox does for root):
    // the shown card says so where its trailer would be.
    view_->onLost([this] {
        cancelPoll();
        setTrailerShown({});
        if (shown_) setTrailerNote(QString::fromUtf8(details::TrailerModel::kNoWebView));
    });
    view_->start(finish);
}

void HoverPreview::playTrailer(const QString& trailerId) {
    QPointer<QQuickItem> card(shown_);
    ensureView([this, card, trailerId](bool ok) {
        // The view may take a while to start, and another card, or none, may be shown by then.
        if (!card || card != shown_) return;
        if (!ok) return setTrailerNote(QString::fromUtf8(details::TrailerModel::kNoWebView));
        // Set before loading, so a hide() during the load blanks the page.
        viewInUse_ = true;
        view_->load(embedUrl(trailerId), [this, card, trailerId](bool) {
            if (card && card == shown_) return startPoll(trailerId);
            // Reached when the card's item was destroyed without a hide(): the page is still in
            // use and would play on unseen.
            if (viewInUse_ && !shown_) {
                viewInUse_ = false;
                blank();
            }
        });
    });
}

void HoverPreview::startPoll(const QString& trailerId) {
    cancelPoll();
    pollTicks_ = 0;
    pollTimer_ = env_.clock.startTimer(kPollMs, true, [this, trailerId] { pollTick(trailerId); });
}

void HoverPreview::pollTick(const QString& trailerId) {
    // Gives up after kPollTicks tries, so a page that never plays isn't polled for as long as the
    // card is open.
    if (!shown_ || ++pollTicks_ > kPollTicks) return cancelPoll();
    QPointer<QQuickItem> card(shown_);
    // Identifies this poll: cancelling sets pollTimer_ to 0 and a new poll gives it another id, so
    // a late answer about an earlier page is ignored.
    const int timer = pollTimer_;
    view_->run(pollScript(), [this, card, trailerId, timer](tl::expected<QString, QString> answer) {
        if (!answer || timer != pollTimer_) return;
        if (answer->contains("playing")) {
            cancelPoll();
            // trailerShown_ is set only now that the video runs; after an error or a timeout it
            // stays empty.
            if (card && card == shown_) setTrailerShown(trailerId);
        } else if (answer->contains("error")) {
            cancelPoll();
        }
    });
}

} // namespace vt::preview
