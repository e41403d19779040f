#pragma once
// What a feature's view-model test starts from. QuietNav does nothing (every route is on top,
// what is pushed goes nowhere) and a rig's own navigation derives from it to record what its
// tests check; StackNav records pops and keeps the route put in place of the top one.
// FeatureRig is a feature's env on the scripted core and virtual time. Also texts printed as
// texts in failures, and route kinds by name.

#include "frame/app_route.h"
#include "frame/feature_env.h"
#include "testing/input_fakes.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace RouteKind {
// Its registered name; its number when it has none.
inline void PrintTo(Kind kind, std::ostream* os) {
    const QString text = name(kind);
    *os << (text.isEmpty() ? std::to_string(int(kind)) : text.toStdString());
}
} // namespace RouteKind

namespace vt::test {

class QuietNav : public FeatureNav {
  public:
    bool isTop(qint64 routeSeq) const override {
        Q_UNUSED(routeSeq);
        return true;
    }
    void push(AppRoute* route) override { delete route; }
    void replace(AppRoute* route) override { delete route; }
    void pop() override {}
};

// The route whose sequence number is top is on top.
class StackNav final : public QuietNav {
  public:
    bool isTop(qint64 seq) const override { return top == seq; }
    void pop() override { ++pops; }
    void replace(AppRoute* route) override { replaced.reset(route); }

    qint64 top = -1;
    int pops = 0;
    std::unique_ptr<AppRoute> replaced;
};

// The env of a feature on the scripted core, virtual time, the navigation and host given, and a
// wall clock the test sets; web links open (or not) as openUrl says.
template <class Nav = QuietNav, class Host = FeatureHost> struct FeatureRig {
    explicit FeatureRig(QDateTime at, bool opens = false) : now(std::move(at)) {
        openUrl = [opens](const QString&) { return opens; };
    }

    input::test::FakeCore core;
    input::test::FakeClock clock;
    Nav nav;
    Host host;
    FeatureShared shared;
    QDateTime now;
    std::function<bool(const QString& url)> openUrl;
    FeatureEnv env{core,
                   clock,
                   nav,
                   host,
                   [this](const QString& url) { return openUrl(url); },
                   [this] { return now; },
                   shared};
};

} // namespace vt::test
