#pragma once
// FeatureEnv: everything a feature is given by the rest of the interface, in one place: the
// core, the clock, the navigation, the opener of web links and the wall clock. The shell's
// root makes the program's one (programEnv) and hands it to every feature; a view model made
// by QML takes it from there, a test builds its own with fakes. No feature reaches the shell
// any other way.

#include "app_tab.h"
#include "core_link.h"
#include "route_kind.h"

#include <QDateTime>
#include <QJsonObject>
#include <QVariant>
#include <functional>

class AppRoute;
class QObject;

namespace vt {

using bridge::CoreLink;
using bridge::InputClock;

// The navigation as features use it. A screen knows its own route by its sequence number.
class FeatureNav {
  public:
    virtual ~FeatureNav() = default;
    virtual bool isTop(qint64 routeSeq) const = 0;
    virtual void pushStreams(const QJsonObject& meta, const QString& videoId,
                             const QString& episodeLabel, const QString& notice,
                             const QVariant& runtime) = 0;
    virtual void pushPlayer(const QJsonObject& start, const QJsonObject& meta,
                            const QString& videoId, const QString& episodeLabel,
                            const QVariant& runtime) = 0;
    virtual void pushDetails(const QString& type, const QString& id, const QJsonObject& meta) = 0;
    virtual void pop() = 0;

    // A route a feature made; navigation owns it from here on.
    virtual void push(AppRoute* route) { Q_UNUSED(route); }
    virtual void showTab(AppTab::Tab tab) { Q_UNUSED(tab); }
    // Whether the tab is current with the main route on top: now, and after every change of
    // the navigation until owner goes.
    virtual void followTab(QObject* owner, AppTab::Tab tab, std::function<void(bool)> onScreen) {
        Q_UNUSED(owner);
        Q_UNUSED(tab);
        Q_UNUSED(onScreen);
    }
    // The main screen's current tab, whatever route is on top: now, and after every change of
    // the navigation until owner goes.
    virtual void followCurrentTab(QObject* owner, std::function<void(AppTab::Tab)> onChange) {
        Q_UNUSED(owner);
        Q_UNUSED(onChange);
    }
};

struct FeatureEnv {
    CoreLink& core;
    InputClock& clock;
    FeatureNav& nav;
    // Opens a web address in the desktop's browser; false when it was not handed on.
    std::function<bool(const QString& url)> openUrl;
    std::function<QDateTime()> now;
};

// The program's, made once by the shell's root (shell/feature_root.cpp).
FeatureEnv& programEnv();

} // namespace vt
