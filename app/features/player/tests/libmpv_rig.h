// What the tests on real libmpv share, beside the media server (media_server.h) and their
// mains' set-up (libmpv_main.h): a folder of clips made by ffmpeg, and the player's screen
// drawn in a window.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace vt::player::test {

// A scratch folder of test media.
struct ClipFolder {
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }
    // Runs ffmpeg quietly with args; says whether it succeeded.
    bool ffmpeg(const QStringList& args) const {
        QString command = "ffmpeg";
        for (const QString& a : QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args)
            command += " '" + a + "'";
        return std::system(command.toLocal8Bit().constData()) == 0;
    }
    // A small test picture of that many seconds at rate frames a second, H.264 in name.
    bool clip(const QString& name, int seconds, const QString& rate = "2",
              const QStringList& extra = {}) const {
        QStringList args{"-f", "lavfi", "-i",
                         QString("testsrc=size=64x48:rate=%1:duration=%2").arg(rate).arg(seconds)};
        args << extra << "-c:v"
             << "libx264"
             << "-preset"
             << "ultrafast" << path(name);
        return ffmpeg(args);
    }
    void write(const QString& name, const QByteArray& text) const {
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    // Writes value as JSON at name, its folders made (an add-on of static files).
    bool putJson(const QString& name, const QJsonObject& value) const {
        QDir(dir.path()).mkpath(QFileInfo(path(name)).path());
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(value).toJson()) > 0;
    }
};

// PlayerScreen made with properties (its session, and its route when given) and drawn at size
// in window, shown; null when the module refused it. dataDir is the module's folder.
inline std::unique_ptr<QQuickItem> showPlayerScreen(QQmlEngine& engine, QQuickWindow& window,
                                                    const QString& dataDir,
                                                    const QVariantMap& properties,
                                                    QSize size = {640, 360}) {
    engine.addImportPath(dataDir);
    QQmlComponent component(&engine);
    component.setData("import Vantrel\nPlayerScreen {}", QUrl("player_test.qml"));
    std::unique_ptr<QQuickItem> item(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
    if (!item) ADD_FAILURE() << component.errorString().toStdString();
    window.resize(size);
    if (item) {
        item->setParentItem(window.contentItem());
        item->setSize(size);
    }
    window.show();
    return item;
}

} // namespace vt::player::test
