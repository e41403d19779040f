#pragma once
// PcLoginModel: the web sign-in of one store (Epic Games, GOG, Amazon Games). It asks the core
// for the store's sign-in page, shows it in the embedded view, watches every address the view
// goes to and hands the first code found on the store's own pages to "pcgames.loginCode"; on
// success the screen's route is popped. The model owns the view: when the screen goes, the view
// and every answer still pending go with it, and a late reply changes nothing. While the view
// holds the focus, the remote's arrows and OK (and the keyboard's) drive the page (PageNav).
//
// QML: PcLoginModel { store: route.store; holder: item; Component.onCompleted: start() };
// ready, exchanging, error, pageFocused, page; focusPage().

#include "features/pcgames/login_addresses.h"
#include "features/pcgames/login_view.h"
#include "features/pcgames/page_nav.h"
#include "features/pcgames/pc_data.h"
#include "frame/feature_env.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::input {
enum class RemoteCommand;
}

namespace vt::pcgames {

class PcLoginModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString title READ title NOTIFY storeChanged)
    Q_PROPERTY(QQuickItem* holder READ holder WRITE setHolder NOTIFY holderChanged)
    // How far the sign-in is: the page loaded, the code being handed over, what went wrong.
    Q_PROPERTY(bool ready READ ready NOTIFY signInChanged)
    Q_PROPERTY(bool exchanging READ exchanging NOTIFY signInChanged)
    Q_PROPERTY(QString error READ error NOTIFY signInChanged)
    Q_PROPERTY(bool pageFocused READ pageFocused NOTIFY pageFocusChanged)
    Q_PROPERTY(vt::pcgames::PageNav* page READ page CONSTANT)

  public:
    using MakeView = std::function<std::unique_ptr<LoginView>()>;
    explicit PcLoginModel(QObject* parent = nullptr);
    PcLoginModel(FeatureEnv& env, MakeView makeView, QObject* parent = nullptr);
    ~PcLoginModel() override;

    QString store() const { return store_; }
    void setStore(const QString& store);
    QQuickItem* holder() const { return holder_; }
    void setHolder(QQuickItem* holder);
    QString title() const { return QStringLiteral("Sign in to ") + storeName(store_); }
    bool ready() const { return ready_; }
    bool exchanging() const { return exchanging_; }
    QString error() const { return error_; }
    bool pageFocused() const { return pageFocused_; }
    PageNav* page() { return &page_; }

    // Asks for the page and loads it into a new view; once.
    Q_INVOKABLE void start();
    // The focus into the page.
    Q_INVOKABLE void focusPage();

  signals:
    void storeChanged();
    void holderChanged();
    void signInChanged();
    void pageFocusChanged();

  private:
    // A remote command while the page holds the focus: its arrows and OK are the page's.
    bool onRemote(input::RemoteCommand command);
    bool pageUp() { return page_.key(PageKey::up); }
    bool pageDown() { return page_.key(PageKey::down); }
    bool pageLeft() { return page_.key(PageKey::left); }
    bool pageRight() { return page_.key(PageKey::right); }
    bool pageOk() { return page_.key(PageKey::ok); }
    void failToOpen(const QString& why);
    void open(const QString& page);
    void onAddress(const QString& address);
    void exchange(const QString& code);

    FeatureEnv& env_;
    MakeView makeView_;
    QString store_;
    QPointer<QQuickItem> holder_;
    std::unique_ptr<LoginView> view_;
    LoginPages pages_;
    bool started_ = false;
    bool ready_ = false;
    bool exchanging_ = false;
    QString error_;
    bool pageFocused_ = false;
    PageNav page_;
    int remoteHandler_ = 0;
    int pageTimer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::pcgames
