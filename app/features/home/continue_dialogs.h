#pragma once
// ContinueDialogs: where the continue row hands its cards over to the title screens' dialogs
// (the resume dialog for a title in progress, the episode dialog for an upcoming episode).
// The dialogs listen to these signals. The QML engine makes the one the screens share.

#include <QJsonObject>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vt::home {

class ContinueDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;

    Q_INVOKABLE void openResume(const QJsonObject& progress) { emit resumeRequested(progress); }
    Q_INVOKABLE void openEpisode(const QJsonObject& series, const QJsonObject& video) {
        emit episodeRequested(series, video, true);
    }

  signals:
    void resumeRequested(const QJsonObject& progress);
    void episodeRequested(const QJsonObject& series, const QJsonObject& video, bool fromContinue);
};

} // namespace vt::home
