#pragma once
// Shell: the application root's logic and the small global hooks around it: the back action
// with its interceptors and pop-ups, the top menu's nodes (focusTopMenu, topMenuFocused,
// menuVisits), the home backdrop, page focus keeping, the wheel-scroll state and the
// interface scale. QML views (AppRoot, MainScreen, TopMenu) register their items here.
//
// QML: Shell.goBack(), Shell.focusTopMenu(), Shell.registerMenuNode(tab, item),
// Shell.registerPage(seq, scope), Shell.rootNode = item, Shell.addPopup(popup) (an object
// with close()), Shell.uiScale(w, h, zoom), Shell.canvasScale, Shell.wheelTick(),
// Shell.homeBackdrop.

#include "focus/page_focus.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>

class Nav;

class Shell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQuickItem* rootNode READ rootNode WRITE setRootNode NOTIFY rootNodeChanged)
    Q_PROPERTY(int menuVisits READ menuVisits NOTIFY menuVisitsChanged)
    Q_PROPERTY(
        QString homeBackdrop READ homeBackdrop WRITE setHomeBackdrop NOTIFY homeBackdropChanged)
    Q_PROPERTY(bool wheelActive READ wheelActive NOTIFY wheelActiveChanged)
    Q_PROPERTY(bool popupOpen READ popupOpen NOTIFY popupsChanged)
    // The scale the canvas is drawn at, set by UiScale; pictures decode at it times the
    // screen's pixel ratio so they stay sharp after scaling. 1 until a canvas is shown.
    Q_PROPERTY(double canvasScale READ canvasScale WRITE setCanvasScale NOTIFY canvasScaleChanged)

  public:
    using Interceptor = std::function<bool()>;

    explicit Shell(Nav& nav, QObject* parent = nullptr);
    static Shell* instance();
    static Shell* create(QQmlEngine*, QJSEngine*);

    QQuickItem* rootNode() const { return focus_.rootNode(); }
    void setRootNode(QQuickItem* node);
    int menuVisits() const { return menuVisits_; }
    QString homeBackdrop() const { return homeBackdrop_; }
    void setHomeBackdrop(const QString& url);
    bool wheelActive() const { return wheelActive_; }
    bool popupOpen() const { return !popups_.isEmpty(); }

    Q_INVOKABLE void goBack();
    Q_INVOKABLE bool closeTopPopup();
    Q_INVOKABLE void closeAllPopups();
    Q_INVOKABLE void addPopup(QObject* popup);
    Q_INVOKABLE void removePopup(QObject* popup);

    // Back interceptors, asked newest first before the page pops; one returning true takes
    // the back. A screen's Back handler is CouchKeys.back (couch_keys.h), which adds and
    // removes its interceptor itself; from QML a function is added and removed by its id.
    int addBackInterceptor(Interceptor interceptor);
    Q_INVOKABLE int addBackInterceptor(const QJSValue& fn);
    Q_INVOKABLE void removeBackInterceptor(int id);

    Q_INVOKABLE bool focusTopMenu();
    Q_INVOKABLE bool topMenuFocused() const;
    // A tab button (or, under "settings", the profile button) announces its item.
    Q_INVOKABLE void registerMenuNode(int tab, QQuickItem* node);
    Q_INVOKABLE void unregisterMenuNode(int tab, QQuickItem* node);
    // A tab's page may name the control that takes the focus when its tab is chosen (search:
    // its "a" key, so typing reaches the query at once); every other tab keeps the focus on its
    // button. focusChosenTab() gives it: the named control, else focusTopMenu().
    Q_INVOKABLE void setArrivalFocus(int tab, QQuickItem* item);
    Q_INVOKABLE bool focusChosenTab();

    Q_INVOKABLE void registerPage(qint64 seq, QQuickItem* scope) {
        focus_.registerScope(seq, scope);
    }
    Q_INVOKABLE bool recoverFocus() { return focus_.recoverFocus(); }
    Q_INVOKABLE QString focusPlace(QQuickItem* node) const { return focus_.focusPlace(node); }
    vt::shell::PageFocus& pageFocus() { return focus_; }
    void setLog(std::function<void(const QString&)> log) { log_ = std::move(log); }

    Q_INVOKABLE void wheelTick();
    // The interface scale for a window of w x h logical pixels at the "uiZoom" setting.
    Q_INVOKABLE static double uiScale(double width, double height, double zoom);
    double canvasScale() const { return canvasScale_; }
    void setCanvasScale(double scale);

  signals:
    void rootNodeChanged();
    void menuVisitsChanged();
    void homeBackdropChanged();
    void wheelActiveChanged();
    void popupsChanged();
    void canvasScaleChanged();
    // The profile button was chosen: the profile menu opens.
    void profileMenuRequested();

  private:
    void onNavChanged();
    QQuickItem* menuNode() const;

    Nav& nav_;
    QTimer wheelTimer_; // a child, so it moves threads with the shell
    vt::shell::PageFocus focus_;
    std::function<void(const QString&)> log_;
    std::map<int, QPointer<QQuickItem>> menuNodes_;
    std::map<int, QPointer<QQuickItem>> arrivals_;
    QList<QPointer<QObject>> popups_;
    std::map<int, Interceptor> interceptors_; // by id: newest has the highest id
    int nextInterceptor_ = 1;
    int menuVisits_ = 0;
    QString homeBackdrop_;
    bool wheelActive_ = false;
    double canvasScale_ = 1.0;
};
