#include "testing/quick_stage.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>

namespace vt::testing {
namespace {

class StageKeeper : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The stage shows once its file is loaded, before its first case runs.
        if (event->type() == QEvent::Show)
            if (auto* view = qobject_cast<QQuickView*>(watched)) follow(view);
        return false;
    }

  private slots:
    // A test case's results name the function it runs next (init runs after that).
    void caseStarts() {
        if (!stage_ || sender()->property("functionName").toString().isEmpty()) return;
        if (QGuiApplication::focusWindow() == stage_) return;
        // Only asked for: the events of the case's first wait carry it out, before the windows
        // the case opens take the activation in turn.
        stage_->requestActivate();
    }

  private:
    void follow(QQuickView* view) {
        stage_ = view;
        QObject* root = view->rootObject();
        if (!root) return;
        for (QObject* results : root->findChildren<QObject*>()) {
            if (!results->inherits("QuickTestResult")) continue;
            connect(results, SIGNAL(functionNameChanged()), this, SLOT(caseStarts()),
                    Qt::UniqueConnection);
        }
    }

    QPointer<QQuickView> stage_;
};

} // namespace

void activateStageForEveryCase() {
    static StageKeeper* keeper = [] {
        auto* k = new StageKeeper(qGuiApp);
        qGuiApp->installEventFilter(k);
        return k;
    }();
    (void)keeper;
}

} // namespace vt::testing

#include "quick_stage.moc"
