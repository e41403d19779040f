/*
 * Connects remote input, link opening and episode alerts to the interface by turning their
 * abstract calls into calls on Shell, Startup, Nav, AppState and the features. InputWiring makes
 * one adapter of each kind through the three functions at the end and hands them to RemoteInput,
 * LinkOpener and EpisodeAlerts. The adapters hold references and own none of the parts, so the
 * parts and the env must outlive them.
 */
#include "shell/input_adapters.h"

#include "features/ambient/ambient_controller.h"
#include "features/details/details_route.h"
#include "features/downloads/downloads_routes.h"
#include "features/search/search_link.h"
#include "features/streams/play_starter.h"
#include "features/streams/title_env.h"
#include "shell/input_wiring.h"
#include "shell/nav.h"
#include "shell/shell.h"
#include "shell/startup.h"
#include "state/appstate.h"

#include <QCoreApplication>
#include <QUrl>

namespace vt::input {
namespace {

class ShellAdapter final : public ShellLink {
  public:
    // Needs a finished env, since the ambient controller is looked up through it, and an existing
    // application object, which the controller is told to listen to.
    ShellAdapter(const ProgramParts& parts, InputDialogs& dialogs)
        : shell_(parts.shell), startup_(parts.startup), nav_(parts.nav), dialogs_(dialogs),
          ambient_(ambient::AmbientController::of(parts.env)) {
        ambient_.listen(QCoreApplication::instance());
    }

    void goBack() override { shell_.goBack(); }
    bool recoverFocus() override { return shell_.recoverFocus(); }
    void closeAllPopups() override { shell_.closeAllPopups(); }
    bool focusTopMenu() override { return shell_.focusTopMenu(); }
    bool topMenuFocused() const override { return shell_.topMenuFocused(); }
    void toggleFullscreen() override { startup_.toggleFullscreen(); }
    bool canPop() const override { return shell_.popupOpen(); }
    bool navigatorMounted() const override { return shell_.rootNode() != nullptr; }
    // The section is read by property name, so this code needs no route class for it. A route
    // without such a property gives an invalid QVariant and so an empty string.
    TopRoute topRoute() const override {
        AppRoute* top = nav_.top();
        TopRoute route{top->kind(), {}};
        route.section = top->property("section").toString(); // a games route's
        return route;
    }
    QString tab() const override { return AppTab::name(nav_.tab()); }
    // A name that AppTab doesn't know leaves the navigation as it is.
    void resetTab(const QString& tab) override {
        if (auto value = AppTab::named(tab)) nav_.reset(*value);
    }
    void interacted() override { ambient_.interacted(); }
    bool ambientShowing() const override { return ambient_.showing(); }
    void dismissAmbient() override { ambient_.dismiss(); }
    bool ambientSwallows(int key) override { return ambient_.swallows(key); }
    // Emits the signal on the shared InputDialogs object, the same one QML sees under that name,
    // so the keyboard is opened by whoever listens there.
    void openTextKeyboard(QObject* box) override { emit dialogs_.keyboardRequested(box); }

  private:
    Shell& shell_;
    Startup& startup_;
    Nav& nav_;
    InputDialogs& dialogs_;
    ambient::AmbientController& ambient_;
};

// Carries out what an opened link asks for. Its ProgramParts is a copy, but a copy of references:
// it works on the same Shell, Nav and state as the rest of the program.
class NavLinkActions final : public links::LinkActions {
  public:
    explicit NavLinkActions(const ProgramParts& parts) : parts_(parts) {}

    void bringToFront() override { parts_.startup.bringToFront(); }
    // An empty preview becomes an invalid QVariant and not an empty map, so the route can tell "no
    // preview" from a preview with fields.
    void pushDetails(const QString& type, const QString& id, const QJsonObject& preview) override {
        parts_.nav.push(DetailsRoute::make(
            type, id, preview.isEmpty() ? QVariant() : QVariant(preview.toVariantMap())));
    }
    void pushPlayer(const QJsonObject& start, const QJsonObject& meta, const QString& videoId,
                    const QString& label) override {
        parts_.nav.push(parts_.nav.player(start, meta, videoId, label));
    }
    // The words are stored before the tab is reset, so that they are already waiting when the
    // search page appears. In the other order the page could come up without them.
    void showSearch(const QString& words) override {
        search::SearchLink::of(parts_.env).setPending(words);
        parts_.nav.reset(AppTab::search);
    }
    bool kidsProfile() const override { return parts_.state.profiles().current().kids(); }

    // The one best-stream starter of the title screens.
    void startBestStream(const QJsonObject& meta, const QString& videoId,
                         PlayStartDone done) override {
        // Only the title's meta and the video id are filled in; the request's other fields keep
        // their defaults. The outcome goes to done, which is handed on to the starter and not
        // called here.
        vt::streams::PlayStarter::Request request;
        request.meta = meta;
        request.videoId = videoId;
        vt::streams::titleEnv(parts_.env).starter.start(std::move(request), std::move(done));
    }

  private:
    ProgramParts parts_;
};

// Carries out what an episode alert asks for, over the same parts as NavLinkActions.
class NavAlertActions final : public alerts::AlertActions {
  public:
    explicit NavAlertActions(const ProgramParts& parts) : parts_(parts) {}

    void bringToFront() override { parts_.startup.bringToFront(); }
    void pushSeriesDetails(const QString& id, const QJsonObject& preview) override {
        parts_.nav.push(DetailsRoute::make("series", id, preview.toVariantMap()));
    }
    void pushDownloads() override { parts_.nav.push(new DownloadsRoute); }
    // Read from the state at each call, so the alerts see the current list and not one kept from
    // the start.
    QJsonArray downloads() const override { return parts_.state.downloads(); }

  private:
    ProgramParts parts_;
};

} // namespace

// The adapter keeps a reference to dialogs, which must therefore live longer than the returned
// object. Callers see only the interface, as the classes are local to this source.
std::unique_ptr<ShellLink> shellAdapter(const ProgramParts& parts, InputDialogs& dialogs) {
    return std::make_unique<ShellAdapter>(parts, dialogs);
}
std::unique_ptr<links::LinkActions> linkActions(const ProgramParts& parts) {
    return std::make_unique<NavLinkActions>(parts);
}
std::unique_ptr<alerts::AlertActions> alertActions(const ProgramParts& parts) {
    return std::make_unique<NavAlertActions>(parts);
}

} // namespace vt::input
