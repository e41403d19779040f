#include "input_adapters.h"

#include "appstate.h"
#include "details_route.h"
#include "downloads_routes.h"
#include "input_wiring.h"
#include "nav.h"
#include "routes.h"
#include "shell.h"
#include "startup.h"

#include "play_starter.h"
#include "search_link.h"

#include <QQuickWindow>
#include <QUrl>

namespace vt::input {
namespace {

class ShellAdapter final : public ShellLink {
  public:
    void goBack() override { Shell::instance()->goBack(); }
    bool recoverFocus() override { return Shell::instance()->recoverFocus(); }
    void closeAllPopups() override { Shell::instance()->closeAllPopups(); }
    bool focusTopMenu() override { return Shell::instance()->focusTopMenu(); }
    bool topMenuFocused() const override { return Shell::instance()->topMenuFocused(); }
    void toggleFullscreen() override { Startup::instance()->toggleFullscreen(); }
    bool canPop() const override { return Shell::instance()->popupOpen(); }
    bool navigatorMounted() const override { return Shell::instance()->rootNode() != nullptr; }
    TopRoute topRoute() const override {
        AppRoute* top = Nav::instance()->top();
        TopRoute route{top->kind(), {}};
        route.section = top->property("section").toString(); // a games route's
        return route;
    }
    QString tab() const override { return AppTab::name(Nav::instance()->tab()); }
    void resetTab(const QString& tab) override {
        if (auto value = AppTab::named(tab)) Nav::instance()->reset(*value);
    }
    // The screensaver has no controller in this build: it never shows.
    void interacted() override {}
    bool ambientShowing() const override { return false; }
    void dismissAmbient() override {}
    bool ambientSwallows(int) override { return false; }
    void openTextKeyboard(QObject* box) override {
        emit InputDialogs::instance()->keyboardRequested(box);
    }
};

class NavLinkActions final : public LinkActions {
  public:
    explicit NavLinkActions(CoreLink& core) : core_(core) {}

    void bringToFront() override { Startup::instance()->bringToFront(); }
    void pushDetails(const QString& type, const QString& id, const QJsonObject& preview) override {
        Nav::instance()->push(DetailsRoute::make(
            type, id, preview.isEmpty() ? QVariant() : QVariant(preview.toVariantMap())));
    }
    void pushPlayer(const QJsonObject& start, const QJsonObject& meta, const QString& videoId,
                    const QString& label) override {
        Nav* nav = Nav::instance();
        nav->push(nav->player(start, meta, videoId, label));
    }
    void showSearch(const QString& words) override {
        search::SearchLink::instance()->setPending(words);
        Nav::instance()->reset(AppTab::search);
    }
    bool kidsProfile() const override { return AppState::instance()->profiles().current().kids(); }

    // The one best-stream starter of the title screens.
    void startBestStream(const QJsonObject& meta, const QString& videoId,
                         PlayStartDone done) override {
        vt::titles::PlayStarter::Request request;
        request.meta = meta;
        request.videoId = videoId;
        vt::titles::titleEnv().starter.start(std::move(request), std::move(done));
    }

  private:
    CoreLink& core_;
};

class NavAlertActions final : public AlertActions {
  public:
    void bringToFront() override { Startup::instance()->bringToFront(); }
    void pushSeriesDetails(const QString& id, const QJsonObject& preview) override {
        Nav::instance()->push(DetailsRoute::make("series", id, preview.toVariantMap()));
    }
    void pushDownloads() override { Nav::instance()->push(new DownloadsRoute); }
    QJsonArray downloads() const override { return AppState::instance()->downloads(); }
};

} // namespace

std::unique_ptr<ShellLink> shellAdapter() {
    return std::make_unique<ShellAdapter>();
}
std::unique_ptr<LinkActions> linkActions(CoreLink& core) {
    return std::make_unique<NavLinkActions>(core);
}
std::unique_ptr<AlertActions> alertActions() {
    return std::make_unique<NavAlertActions>();
}

} // namespace vt::input
