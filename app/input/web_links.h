#pragma once
// WebLinks: opens web addresses in the desktop's browser. The addresses come from add-ons,
// catalogues and web services, and the desktop opener obeys any scheme (file:, a custom
// handler's), so only http and https addresses with a host are ever handed on; anything else
// is ignored. One instance serves the whole interface; tests give it a sink that records.

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace vt::input {

class WebLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using Sink = std::function<void(const QUrl&)>;

    explicit WebLinks(QObject* parent) : QObject(parent) {}
    static WebLinks* instance();
    static WebLinks* create(QQmlEngine*, QJSEngine*);

    // True for an absolute http or https address with a host.
    static bool isWebLink(const QString& url);

    // Opens url when it is a web link; returns whether it was handed on.
    Q_INVOKABLE bool open(const QString& url) const;

    // Replaces the desktop's opener (tests record what would have opened).
    void setSink(Sink sink) { sink_ = std::move(sink); }

  private:
    Sink sink_;
};

} // namespace vt::input
