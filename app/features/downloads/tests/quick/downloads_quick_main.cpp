// Qt Quick Test runner for the downloads and cloud pages: the fake core serves a thumbnail and
// scripted answers for "downloads.folder", "cloud.list" and "cloud.play"; the tests post the
// "downloads" states and read the fake core's call counts.

#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

using vt::testing::gradientPicture;
using vt::testing::okReply;

namespace {

QJsonObject script(const QDir& dir) {
    const QJsonObject file{{"key", "torbox:55:0"},
                           {"name", "The.Quiet.North.2019.1080p.mkv"},
                           {"provider", "TorBox"},
                           {"size", 1.5e9}};
    // A name with markup: it must show as the text it is.
    const QJsonObject marked{{"key", "realdebrid:RD1"},
                             {"name", "<b>Bold</b>_<img src=x>.mkv"},
                             {"provider", "Real-Debrid"},
                             {"size", 734e6}};
    const QJsonObject listing{{"items", QJsonArray{file, marked}},
                              {"providers", QJsonArray{"TorBox", "Real-Debrid"}},
                              {"problems", QJsonArray{"Premiumize: Premiumize didn't answer"}}};
    return {
        {"images",
         QJsonObject{{"http://img/wide", gradientPicture(dir, "wide.png", {320, 180},
                                                         QColor("#1E5B6E"), QColor("#B4707C"))}}},
        {"replies", QJsonObject{{vt::names::cmd::downloads_folder, okReply("/home/me/Videos")},
                                {vt::names::cmd::cloud_list, okReply(listing)},
                                {vt::names::cmd::cloud_play,
                                 okReply(QJsonObject{{"ok", true},
                                                     {"url", "https://store.torbox.app/dl/55/0"},
                                                     {"title", "x"}})}}}};
}

} // namespace

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        const QDir tmp = vt::testing::scratchFolder("vt-downloads-quick-test");
        vt::testing::useFakeCoreScript(tmp, script(tmp));
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), tmp);
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    }
};

VT_QUICK_TEST_MAIN_WITH_SETUP(downloads_quick, Setup)

#include "downloads_quick_main.moc"
