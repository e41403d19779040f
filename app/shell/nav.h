#pragma once
// Nav: the navigation model. It holds route records only (the application root builds and
// keeps the screens): the stack with the main route at the bottom, the main-screen tab and
// the two mini-player slots. A route is in at most one place: the stack, pip or livePip.
// Routes handed to Nav become its children; a route that leaves every place is deleted
// later, once the screens built for it are gone.
//
// QML: Nav.stack (list of AppRoute), Nav.top, Nav.tab (AppTab value), Nav.pip, Nav.livePip,
// Nav.push(route), Nav.pop(), Nav.replace(route), Nav.reset(tab), Nav.details(type, id, preview)
// and the other make functions, Nav.tabLabel(tab), Nav.displayCaps.

#include "routes.h"

#include <QJsonObject>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
#include <functional>

// QML reads the values from the AppTab singleton (qml_enums.h).
namespace AppTab {
Q_NAMESPACE
enum Tab { home, search, anime, library, live, calendar, games, settings };
Q_ENUM_NS(Tab)
QString label(Tab tab);
} // namespace AppTab

class Nav : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QList<AppRoute*> stack READ stack NOTIFY changed)
    Q_PROPERTY(AppRoute* top READ top NOTIFY changed)
    Q_PROPERTY(AppTab::Tab tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(PlayerRoute* pip READ pip NOTIFY pipChanged)
    Q_PROPERTY(LiveRoute* livePip READ livePip NOTIFY livePipChanged)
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
    LiveRoute* livePip() const { return livePip_; }
    static QJsonObject displayCaps() { return {{"hdr", true}, {"dolbyVision", false}}; }

    Q_INVOKABLE void push(AppRoute* route);
    Q_INVOKABLE bool pop();
    Q_INVOKABLE void replace(AppRoute* route);
    Q_INVOKABLE void reset(AppTab::Tab tab);
    Q_INVOKABLE void enterPip(PlayerRoute* route);
    Q_INVOKABLE void exitPip();
    Q_INVOKABLE void closePip();
    Q_INVOKABLE void enterLivePip(LiveRoute* route);
    Q_INVOKABLE void exitLivePip();
    Q_INVOKABLE void closeLivePip();
    Q_INVOKABLE QString tabLabel(AppTab::Tab tab) const { return AppTab::label(tab); }

    // Route makers for QML; each route is owned by Nav.
    Q_INVOKABLE AppRoute* details(const QString& type, const QString& id,
                                  const QVariant& preview = {});
    Q_INVOKABLE AppRoute* streams(const QJsonObject& meta, const QString& videoId,
                                  const QString& episodeLabel = {}, const QString& note = {},
                                  const QVariant& runtime = {});
    Q_INVOKABLE AppRoute* collection(const QString& id, const QString& title);
    Q_INVOKABLE AppRoute* liveChannel(const QString& id, const QStringList& channels);
    Q_INVOKABLE AppRoute* player(const QJsonObject& playStart, const QJsonObject& meta,
                                 const QString& videoId, const QString& episodeLabel = {},
                                 const QVariant& runtimeMinutes = {});
    Q_INVOKABLE AppRoute* simple(RouteKind::Kind kind);
    // The external player setting, read when a player route is made.
    QString externalPlayer() const { return externalPlayer_ ? externalPlayer_() : QString(""); }

  signals:
    void changed();
    void pipChanged();
    void livePipChanged();

  private:
    void setLivePip(LiveRoute* route);
    void setPip(PlayerRoute* route);
    void release(AppRoute* route); // a route that left every place
    AppRoute* adopt(AppRoute* route);

    std::function<QString()> externalPlayer_;
    QList<AppRoute*> stack_;
    AppTab::Tab tab_ = AppTab::home;
    PlayerRoute* pip_ = nullptr;
    LiveRoute* livePip_ = nullptr;
};
