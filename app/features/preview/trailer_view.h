#pragma once
// TrailerView: the hover preview's one embedded web view as the preview drives it: made and
// set up once (transparent, no new windows), pages loaded into it, scripts run in its page.
// The program's is a WebEngineView made from PreviewWebView.qml over the preview's layer;
// tests give their own.

#include <QString>
#include <functional>
#include <memory>
#include <tl/expected.hpp>

class QQuickItem;

namespace vt::preview {

class TrailerView {
  public:
    using Done = std::function<void(bool ok)>;
    using Answer = std::function<void(tl::expected<QString, QString>)>;
    virtual ~TrailerView() = default;
    // Makes and sets up the view; false when it can't be used.
    virtual void start(Done done) = 0;
    // Loads a page; done when its loading ends. A later load drops the earlier one's done.
    virtual void load(const QString& url, Done done) = 0;
    // Runs a script in the page and gives its result as text.
    virtual void run(const QString& script, Answer done) = 0;
    // Called whenever the view's page process ends or can't start, after start gave true.
    virtual void onLost(std::function<void()> lost) { (void)lost; }
    // The view's item once made, for the layer to place (null in tests).
    virtual QQuickItem* item() const { return nullptr; }
};

// The program's, made over layer's QML engine as a child of layer.
std::unique_ptr<TrailerView> quickTrailerView(QQuickItem* layer);

} // namespace vt::preview
