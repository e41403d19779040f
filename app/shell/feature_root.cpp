#include "feature_root.h"

#include "details_route.h"
#include "nav.h"
#include "qt_links.h"
#include "routes.h"
#include "shell.h"
#include "web_links.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace vt::shell {
namespace {

// The features' navigation over Nav.
class NavFeatureNav final : public FeatureNav {
  public:
    bool isTop(qint64 routeSeq) const override { return Nav::instance()->top()->seq() == routeSeq; }
    void pushStreams(const QJsonObject& meta, const QString& videoId, const QString& episodeLabel,
                     const QString& notice, const QVariant& runtime) override {
        Nav::instance()->push(
            new StreamsRoute(MetaPreview(meta), videoId, episodeLabel, notice, runtime));
    }
    void pushPlayer(const QJsonObject& start, const QJsonObject& meta, const QString& videoId,
                    const QString& episodeLabel, const QVariant& runtime) override {
        Nav* nav = Nav::instance();
        if (AppRoute* route = nav->player(start, meta, videoId, episodeLabel, runtime))
            nav->push(route);
    }
    void pushDetails(const QString& type, const QString& id, const QJsonObject& meta) override {
        Nav::instance()->push(DetailsRoute::make(type, id, meta.toVariantMap()));
    }
    void pop() override { Nav::instance()->pop(); }
    void push(AppRoute* route) override { Nav::instance()->push(route); }
    void showTab(AppTab::Tab tab) override { Nav::instance()->setTab(tab); }
    void followTab(QObject* owner, AppTab::Tab tab, std::function<void(bool)> onScreen) override {
        Nav* nav = Nav::instance();
        auto check = [nav, tab, onScreen] {
            AppRoute* top = nav->top();
            onScreen(nav->tab() == tab && top && top->kind() == RouteKind::main);
        };
        QObject::connect(nav, &Nav::changed, owner, check);
        check();
    }
    void followCurrentTab(QObject* owner, std::function<void(AppTab::Tab)> onChange) override {
        Nav* nav = Nav::instance();
        QObject::connect(nav, &Nav::changed, owner, [nav, onChange] { onChange(nav->tab()); });
        onChange(nav->tab());
    }
};

// The parts behind the program's FeatureEnv, for the life of the process.
struct Root {
    bridge::QtClock clock{programWindow};
    std::unique_ptr<CoreLink> core = bridge::coreAdapter();
    NavFeatureNav nav;
    FeatureEnv env{*core, clock, nav,
                   [](const QString& url) { return input::WebLinks::instance()->open(url); },
                   [] { return QDateTime::currentDateTime(); }};
};

} // namespace

QQuickWindow* programWindow() {
    if (QQuickItem* root = Shell::instance()->rootNode()) return root->window();
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(w)) return quick;
    }
    return nullptr;
}

} // namespace vt::shell

namespace vt {

FeatureEnv& programEnv() {
    static auto* root = new shell::Root; // never destroyed: QML may make models until exit
    return root->env;
}

} // namespace vt
