#pragma once
// WebLinks: opens web addresses in the desktop's browser. The addresses come from add-ons,
// catalogues and web services, and the desktop opener obeys any scheme (file:, a custom
// handler's), so only http and https addresses with a host are ever handed on; anything else
// is ignored. The shell's root holds the program's, behind every FeatureEnv's openUrl; tests
// give one a sink that records.

#include <QObject>
#include <QUrl>

#include <functional>

namespace vt::input {

class WebLinks : public QObject {
    Q_OBJECT

  public:
    using Sink = std::function<void(const QUrl&)>;

    explicit WebLinks(QObject* parent) : QObject(parent) {}

    // True for an absolute http or https address with a host.
    static bool isWebLink(const QString& url);

    // Opens url when it is a web link; returns whether it was handed on.
    bool open(const QString& url) const;

    // Replaces the desktop's opener (tests record what would have opened).
    void setSink(Sink sink) { sink_ = std::move(sink); }

  private:
    Sink sink_;
};

} // namespace vt::input
