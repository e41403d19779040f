#pragma once
// HoverPreview: the larger card that opens beside a poster the user rests on. Every poster card
// reports when it becomes active or inactive and when it goes; 1,200 ms after a card became
// active (and while "hoverPreviews" is on and the top route is the main screen or a collection)
// the preview opens beside it, to its left when the card starts past 60 % of the layer's width.
// The title is looked up once a run with "meta.find" (a failure is kept as none); with
// "hoverTrailers" on, its first trailer plays muted in the one web view, which is made on first
// need and shown only once the page reports that the video plays (a poll every 500 ms, at most
// 16 times). Every change of the navigation, and every hide, takes the preview away and loads
// "about:blank" into the web view.
//
// QML: HoverPreview (the program's; also HoverPreview.instance), .layer (the overlay the card
// is drawn in, set by the application root), .shown, .card ({name, facts, description, picture,
// x, y, opensLeft}), .entry (counts the cards opened), .trailerShown (the trailer id once it
// plays), .webView, .active(card, anchor, item, isActive), .gone(card), .hide(). GUI thread only.

#include "features/preview/trailer_view.h"
#include "frame/feature_env.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQuickItem;
class QQmlEngine;
class QJSEngine;

namespace vt::preview {

// The preview card's facts line: "releaseInfo", "★ " and "imdbRating", the looked-up title's
// "runtime" and the first three genres, those that exist, joined by "  ·  ".
QString factsOf(const QJsonObject& title, const QJsonObject& meta);

class HoverPreview : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(HoverPreview* instance READ instance CONSTANT)
    Q_PROPERTY(QQuickItem* layer READ layer WRITE setLayer NOTIFY layerChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY cardChanged)
    Q_PROPERTY(QVariantMap card READ card NOTIFY cardChanged)
    Q_PROPERTY(int entry READ entry NOTIFY cardChanged)
    Q_PROPERTY(QString trailerShown READ trailerShown NOTIFY trailerShownChanged)
    // Said in the trailer's place when the web view can't start or its page process ended.
    Q_PROPERTY(QString trailerNote READ trailerNote NOTIFY trailerShownChanged)
    Q_PROPERTY(QQuickItem* webView READ webView NOTIFY webViewChanged)
    Q_PROPERTY(double cardWidth READ cardWidth CONSTANT)

  public:
    static constexpr int kShowMs = 1200;
    static constexpr int kPollMs = 500;
    static constexpr int kPollTicks = 16;
    static constexpr double kLeftPast = 0.6;
    static constexpr double kCardWidth = 124;
    static constexpr double kWidth = 400;
    static constexpr double kGap = 14;
    static constexpr double kHeight = 370;
    static constexpr const char* kBlank = "about:blank";

    using MakeView = std::function<std::unique_ptr<TrailerView>(QQuickItem* layer)>;

    HoverPreview(FeatureEnv& env, MakeView makeView, QString videoSite, QObject* parent = nullptr);
    ~HoverPreview() override;
    // The env's one, made on first ask with the program's web view.
    static HoverPreview& of(FeatureEnv& env);
    static HoverPreview* create(QQmlEngine*, QJSEngine*);

    HoverPreview* instance() { return this; }
    double cardWidth() const { return kWidth; }
    QQuickItem* layer() const { return layer_; }
    void setLayer(QQuickItem* layer);
    bool shown() const { return shown_ != nullptr; }
    QVariantMap card() const { return card_; }
    int entry() const { return entry_; }
    QString trailerShown() const { return trailerShown_; }
    QString trailerNote() const { return trailerNote_; }
    QQuickItem* webView() const { return view_ ? view_->item() : nullptr; }
    bool hasWebView() const { return view_ != nullptr; }
    // The embed page of a trailer, muted, without controls, looping.
    QString embedUrl(const QString& trailerId) const;
    // The poll's script: hides the player's chrome once, answers "error", "playing" or "wait".
    static QString pollScript();

    // card: the poster card; anchor: its picture (the card itself when null); item: its
    // MetaPreview or that title's JSON.
    Q_INVOKABLE void active(QQuickItem* card, QQuickItem* anchor, const QVariant& item,
                            bool isActive);
    Q_INVOKABLE void gone(QQuickItem* card);
    Q_INVOKABLE void hide();

  signals:
    void layerChanged();
    void cardChanged();
    void trailerShownChanged();
    void webViewChanged();

  private:
    bool enabled() const;
    bool setting(const QString& key, bool fallback) const;
    void show(QQuickItem* card, QQuickItem* anchor, const QJsonObject& item);
    void lookedUp(const QString& id);
    void rebuild();
    void playTrailer(const QString& trailerId);
    void ensureView(std::function<void(bool)> done);
    void startPoll(const QString& trailerId);
    void pollTick(const QString& trailerId);
    void cancelShowTimer();
    void cancelPoll();
    void blank();
    void setTrailerShown(const QString& id);
    void setTrailerNote(const QString& note);

    FeatureEnv& env_;
    MakeView makeView_;
    QString site_;
    QPointer<QQuickItem> layer_;
    // The card waiting for its timer, and the card whose preview shows.
    QPointer<QQuickItem> candidate_;
    QPointer<QQuickItem> shown_;
    QPointer<QQuickItem> anchor_;
    QJsonObject item_;
    int showTimer_ = 0;
    int pollTimer_ = 0;
    int pollTicks_ = 0;
    QVariantMap card_;
    int entry_ = 0;
    QString trailerShown_;
    QString trailerNote_;
    // Title id → the looked-up title, or an empty object when none was found.
    QHash<QString, QJsonObject> metas_;
    QSet<QString> looking_;
    std::unique_ptr<TrailerView> view_;
    // The start of the web view: not yet, pending, or its kept result.
    enum class Start { none, pending, ok, failed } start_ = Start::none;
    std::vector<std::function<void(bool)>> startWaiters_;
    bool viewInUse_ = false;
};

} // namespace vt::preview
