#pragma once
// WebViewDriver: one embedded web view made from a QML type of the module, as a feature drives
// it: made once as a child of its holder item, a page loaded with one wait for the end of its
// load, scripts run in the page and their answers matched by serial. The type has `url`,
// finished(ok) or finished(ok, why) when a load ends, and probe(serial, script) answered by
// answered(serial, text); a feature connects the type's other signals to view() itself.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <functional>
#include <map>
#include <tl/expected.hpp>

namespace vt::controls {

class WebViewDriver final : public QObject {
    Q_OBJECT
  public:
    using Loaded = std::function<void(bool ok, const QString& why)>;
    using Answer = std::function<void(tl::expected<QString, QString>)>;

    // gone: the failure a script run without a view answers.
    WebViewDriver(QQuickItem* holder, QString gone) : holder_(holder), gone_(std::move(gone)) {}
    // Hides the view at once and deletes it once back in the event loop; pending waits are
    // dropped unanswered.
    ~WebViewDriver() override;

    // Makes the view from the type (e.g. "PcLoginWebView"); false, with a warning naming what
    // couldn't be made, when there is no engine or the type doesn't make an item.
    bool make(const char* type, const char* what);
    QQuickItem* view() const { return view_; }

    // Loads a page; false at once without a view. A later load drops the earlier one's wait.
    bool load(const QString& url, Loaded done);
    // Gives the waiting load (if any) its end now: a view whose page process is gone never ends
    // one by itself.
    void endLoad(bool ok, const QString& why = {});
    // Runs a script in the page; the answer is the result as text, or `gone` at once.
    void run(const QString& script, Answer done);

  private slots:
    void onFinished(bool ok) { endLoad(ok); }
    void onFinishedWhy(bool ok, const QString& why) { endLoad(ok, why); }
    void onAnswered(int serial, const QString& text);

  private:
    QPointer<QQuickItem> holder_;
    QPointer<QQuickItem> view_;
    const QString gone_;
    Loaded loaded_;
    int serial_ = 0;
    std::map<int, Answer> answers_;
};

} // namespace vt::controls
