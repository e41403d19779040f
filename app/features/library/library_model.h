#pragma once
// LibraryModel: the library tab. The saved titles come from the "library" state; the page
// narrows them by kind and by an inline search whose words must all occur in a title's name
// (both in the normal form: lower case, runs outside a–z and 0–9 turned into one space).
// It sends no command.

#include "frame/feature_env.h"
#include "lists/keyed_list.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace vt::library {

class LibraryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The kind chip.
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    // The inline search.
    Q_PROPERTY(bool searching READ searching NOTIFY searchChanged)
    Q_PROPERTY(QString query READ query NOTIFY searchChanged)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY searchChanged)
    // What the page body shows: "welcome" (no titles saved), "grid" or "nothing", and its texts.
    Q_PROPERTY(QString body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY bodyChanged)
    Q_PROPERTY(QString welcomeHint READ welcomeHint NOTIFY bodyChanged)
    Q_PROPERTY(QString nothingText READ nothingText NOTIFY bodyChanged)
    // The downloads and debrid cloud shortcuts.
    Q_PROPERTY(QString downloadsLabel READ downloadsLabel NOTIFY shortcutsChanged)
    Q_PROPERTY(bool cloudShown READ cloudShown NOTIFY shortcutsChanged)
    Q_PROPERTY(vt::lists::KeyedList* shown READ shown CONSTANT)
    Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY onScreenChanged)

  public:
    static constexpr int kMaxLength = 60;

    explicit LibraryModel(QObject* parent = nullptr);
    LibraryModel(CoreLink& core, QString accountPage, QObject* parent = nullptr);

    Q_INVOKABLE void start();

    QString filter() const { return filter_; }
    void setFilter(const QString& filter);
    bool searching() const { return searching_; }
    QString query() const { return query_; }
    QString countText() const;
    QString searchLabel() const;
    QString downloadsLabel() const;
    bool cloudShown() const;
    QString body() const;
    QString welcomeHint() const;
    QString nothingText() const;
    lists::KeyedList* shown() { return &shown_; }
    bool onScreen() const { return onScreen_; }
    void setOnScreen(bool on);

    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void closeSearch();
    Q_INVOKABLE void toggleSearch() { searching_ ? closeSearch() : openSearch(); }
    // False when the text is longer than 60 characters.
    Q_INVOKABLE bool set(const QString& text);
    Q_INVOKABLE void deleteLast();
    Q_INVOKABLE bool onKey(int key, const QString& text, int modifiers);
    Q_INVOKABLE bool onBack();
    Q_INVOKABLE void openDownloads();
    Q_INVOKABLE void openCloud();

    static QString normal(const QString& text);
    static QStringList words(const QString& query);
    static bool matches(const QString& name, const QStringList& words);

  signals:
    void filterChanged();
    void searchChanged();
    void bodyChanged();
    void shortcutsChanged();
    void onScreenChanged();
    // Focus moves: to the keyboard's first key when the search opened from its button, back
    // to the search button when it closed.
    void focusKeyboard();
    void focusSearchButton();
    // Enter after typing on a real keyboard: to the first title shown.
    void focusResults();

  private:
    void rebuild();
    // Each group notifies when its values differ from the ones it last told.
    void tell();
    QList<QJsonObject> typedList() const;

    CoreLink& core_;
    QString accountPage_;
    QList<QJsonObject> titles_;
    QJsonArray downloads_, debrid_;
    bool signedIn_ = false;
    QString filter_ = QStringLiteral("all");
    bool searching_ = false;
    bool typed_ = false; // the query's last change came from a real keyboard
    QString query_;
    int typedCount_ = 0;
    lists::KeyedList shown_;
    bool onScreen_ = false;
    bool started_ = false;
    QVariantList searchTold_, bodyTold_, shortcutsTold_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::library
