#pragma once
// LinkCodeModel: the link view of the account panel, for the link the core published in
// "plenwick" ({userCode, url, expiresAt, error}). While it runs, a 1-second tick redraws the
// countdown; the tick changes only the status line (statusChanged), and only when its text
// changes, so nothing else of the view is drawn again.

#include "features/settings/settings_seams.h"

#include <QJsonObject>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace vt::settings {

class LinkCodeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the account page")
    Q_PROPERTY(bool hasCode READ hasCode NOTIFY changed)
    Q_PROPERTY(QString groupedCode READ groupedCode NOTIFY changed)
    Q_PROPERTY(QString copyText READ copyText NOTIFY changed)
    Q_PROPERTY(QString url READ url NOTIFY changed)
    Q_PROPERTY(QString pageText READ pageText CONSTANT)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusChanged)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY changed)

  public:
    using WallClock = std::function<qint64()>; // milliseconds since 1970

    // accountPage: the account service's account page, the address when a link has none.
    LinkCodeModel(InputClock& clock, WallClock now, QString accountPage, OpenUrl openUrl,
                  QObject* parent = nullptr);
    ~LinkCodeModel() override;

    // The link object; the countdown ticks while running is on.
    void setLink(const QJsonObject& link);
    void setRunning(bool running);
    bool running() const { return tick_ != 0; }

    QString userCode() const;
    bool hasCode() const { return !userCode().isEmpty(); }
    QString groupedCode() const;
    // What "Copy" puts on the clipboard: the code without spaces.
    QString copyText() const;
    QString url() const;
    // The account page as it is typed: without its scheme.
    QString pageText() const;
    QString statusLine() const { return status_; }
    bool statusIsError() const { return !error().isEmpty(); }
    QString error() const;

    // "Open in browser": the link's address, only with a code and only a web address.
    Q_INVOKABLE bool openInBrowser() const;

  signals:
    void changed();
    void statusChanged();

  private:
    QString makeStatus() const;
    void refreshStatus();

    InputClock& clock_;
    WallClock now_;
    QString accountPage_;
    OpenUrl openUrl_;
    QJsonObject link_;
    QString status_;
    int tick_ = 0;
};

} // namespace vt::settings
