#pragma once
// Page focus keeping: every stacked route's page is a focus scope; the focus of a page that
// gets covered is remembered and given back when it returns to the top, and a lost focus is
// recovered on request of remote input. Runs on the interface thread.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QQuickItem;

namespace vt::shell {

class PageFocus : public QObject {
    Q_OBJECT
  public:
    struct Env {
        std::function<bool()> popupOpen;
        std::function<bool()> focusTopMenu;
        std::function<void(const QString&)> log;
    };
    explicit PageFocus(Env env, QObject* parent = nullptr);

    void setRootNode(QQuickItem* node) { root_ = node; }
    QQuickItem* rootNode() const { return root_; }
    // The page scope of a route, made by the root when the route is first built.
    void registerScope(qint64 seq, QQuickItem* scope);
    QQuickItem* scope(qint64 seq) const { return scopes_.value(seq); }

    // Run on every change of the stack (sequence numbers, bottom first), before the rebuild.
    void pageChanged(const QList<qint64>& stack);
    bool recoverFocus();
    QString focusPlace(QQuickItem* node) const;

    bool restoring() const { return timer_.isActive(); }
    QQuickItem* remembered(qint64 seq) const { return remembered_.value(seq); }

    // Attached to a live window, focusable, visible and enabled all the way up.
    static bool usable(QQuickItem* node);
    static bool isScope(QQuickItem* node);
    static QQuickItem* lastSelected(QQuickItem* scope);
    static QQuickItem* firstUsable(QQuickItem* scope);

  private:
    QQuickItem* primaryFocus() const;
    void tick();
    bool inside(QQuickItem* scope, QQuickItem* node) const;
    bool inAnyScope(QQuickItem* node, qint64* seq = nullptr) const;
    void logNoCandidate(QQuickItem* scope, int tried);

    Env env_;
    QPointer<QQuickItem> root_;
    QHash<qint64, QPointer<QQuickItem>> scopes_;
    QList<qint64> order_; // scopes oldest first
    QHash<qint64, QPointer<QQuickItem>> remembered_;
    QList<qint64> stack_;
    qint64 lastTop_ = -1;
    QTimer timer_;
    qint64 restoreSeq_ = -1;
    int ticks_ = 0;
    QPointer<QQuickItem> lastRecovered_;
    qint64 lastRecoverMs_ = -1000000;
};

} // namespace vt::shell
