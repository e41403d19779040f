// Qt Quick Test runner for the phone companion: the fake core, the window's keys through remote
// input, the program's companion started as the start-up starts it, and `mirror`, a mirror of
// the tests' own over a root they choose, whose descriptions and sends they read.

#include "features/companion/mirror.h"
#include "features/companion/program_pages.h"
#include "features/companion/quick_screen.h"
#include "shell/companion_wiring.h"
#include "shell/feature_root.h"
#include "testing/input_fakes.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QJsonDocument>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQuickTest>

class MirrorProbe : public QObject {
    Q_OBJECT
  public:
    MirrorProbe()
        : screen_([this] { return root_.data(); }),
          pages_(vt::programEnv(), vt::shell::companionToSettings),
          mirror_(core_, vt::programEnv().clock, screen_, pages_) {}

    // The description of what shows under root, as the phone would get it.
    Q_INVOKABLE QJsonObject describe(QQuickItem* root) {
        root_ = root;
        return QJsonDocument::fromJson(mirror_.sendScreen().toUtf8()).object();
    }
    // One phone operation, on what the last description named.
    Q_INVOKABLE void input(const QJsonObject& operation) { mirror_.input(operation); }
    Q_INVOKABLE int screensSent() const {
        int n = 0;
        for (const auto& s : core_.sent)
            n += s.command == vt::names::cmd::companion_screen;
        return n;
    }

  private:
    QPointer<QQuickItem> root_;
    vt::input::test::FakeCore core_;
    vt::companion::QuickScreen screen_;
    vt::companion::ProgramPages pages_;
    vt::companion::CompanionMirror mirror_;
};

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        vt::testing::startFakeCoreWithInput("vt-companion-quick-test",
                                            vt::testing::treePath(VT_FAKE_CORE_DIR));
        vt::shell::startCompanion();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        if (!probe_) probe_ = new MirrorProbe;
        engine->rootContext()->setContextProperty(QStringLiteral("mirror"), probe_);
    }

  private:
    MirrorProbe* probe_ = nullptr;
};

VT_QUICK_TEST_MAIN_WITH_SETUP(companion_quick, Setup)

#include "companion_quick_main.moc"
