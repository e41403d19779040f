#pragma once
// Nav: the navigation model. It holds route records only (the application root builds and
// keeps the screens): the stack with the main route at the bottom, the main-screen tab and
// the two mini-player slots. A route is in at most one place: the stack, pip or livePip.
// Routes handed to Nav become its children; a route that leaves every place is deleted
// later, once the screens built for it are gone.
//
// QML: Nav.stack (list of AppRoute), Nav.top, Nav.tab (AppTab value), Nav.pip, Nav.livePip,
// Nav.push(route), Nav.pop(), Nav.replace(route), Nav.reset(tab), Nav.route(kind, fields) (the
// route a feature's screen-table row makes), Nav.tabLabel(tab), Nav.displayCaps.

#include "features/streams/player_route.h"
#include "frame/app_tab.h"
#include "shell/routes.h"

#include <QJsonObject>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

class Nav : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QList<AppRoute*> stack READ stack NOTIFY changed)
    Q_PROPERTY(AppRoute* top READ top NOTIFY changed)
    Q_PROPERTY(AppTab::Tab tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(PlayerRoute* pip READ pip NOTIFY pipChanged)
    Q_PROPERTY(AppRoute* livePip READ livePip NOTIFY livePipChanged)
    Q_PROPERTY(QJsonObject displayCaps READ displayCaps CONSTANT)

  public:
    // external gives the "externalPlayer" setting when a player route is made.
    explicit Nav(std::function<QString()> externalPlayer, QObject* parent = nullptr);
    static Nav* instance();
    static Nav* create(QQmlEngine*, QJSEngine*);

    QList<AppRoute*> stack() const { return stack_; }
    AppRoute* top() const { return stack_.back(); }
    AppTab::Tab tab() const { return tab_; }
    void setTab(AppTab::Tab tab);
    PlayerRoute* pip() const { return pip_; }
    AppRoute* livePip() const { return livePip_; }
    static QJsonObject displayCaps() { return {{"hdr", true}, {"dolbyVision", false}}; }

    Q_INVOKABLE void push(AppRoute* route);
    Q_INVOKABLE bool pop();
    Q_INVOKABLE void replace(AppRoute* route);
    Q_INVOKABLE void reset(AppTab::Tab tab);
    Q_INVOKABLE void enterPip(PlayerRoute* route);
    Q_INVOKABLE void exitPip();
    Q_INVOKABLE void closePip();
    // Only a route of the live kind goes to the live mini player.
    Q_INVOKABLE void enterLivePip(AppRoute* route);
    Q_INVOKABLE void exitLivePip();
    Q_INVOKABLE void closeLivePip();
    Q_INVOKABLE QString tabLabel(AppTab::Tab tab) const { return AppTab::label(tab); }

    // The route of a kind (a RouteKind value) from its fields, made by the feature's
    // screen-table row; null for a kind whose row makes none. The route is owned by Nav.
    Q_INVOKABLE AppRoute* route(int kind, const QVariantMap& fields = {});
    Q_INVOKABLE AppRoute* player(const QJsonObject& playStart, const QJsonObject& meta,
                                 const QString& videoId, const QString& episodeLabel = {},
                                 const QVariant& runtimeMinutes = {});
    // The external player setting, read when a player route is made.
    QString externalPlayer() const { return externalPlayer_ ? externalPlayer_() : QString(""); }

  signals:
    void changed();
    void pipChanged();
    void livePipChanged();

  private:
    void setLivePip(AppRoute* route);
    void setPip(PlayerRoute* route);
    void release(AppRoute* route); // a route that left every place
    AppRoute* adopt(AppRoute* route);

    std::function<QString()> externalPlayer_;
    QList<AppRoute*> stack_;
    AppTab::Tab tab_ = AppTab::home;
    PlayerRoute* pip_ = nullptr;
    AppRoute* livePip_ = nullptr;
};
