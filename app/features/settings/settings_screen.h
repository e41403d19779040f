#pragma once
// The settings screen's state and its process-wide entry points.
//
// SettingsHolder (QML singleton, one per env): `current`, the section shown now (-1 until a
// settings screen first starts; kept when the screen goes), the pending section that a new screen
// starts on (written by open() while no screen is mounted and by the "--settings" option; never
// cleared), and the mounted screen. open(section) switches a mounted screen as its rail does,
// else makes the section pending.
//
// SettingsScreenModel (one per screen): the selected section and the search text. Searching
// while the trimmed text is not empty; the header and the page follow. headerKey changes when
// the header must fade in anew (another section, searching starts or stops), pageKey when the
// page list must start again at the top.

#include "frame/feature_env.h"
#include "lists/keyed_list.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

class QQmlEngine;
class QJSEngine;

namespace vt::settings {

class SettingsScreenModel;

class SettingsHolder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int current READ current NOTIFY currentChanged)
    Q_PROPERTY(QString currentName READ currentName NOTIFY currentChanged)

  public:
    // No default constructor: QML would make a second holder with it instead of calling create().
    explicit SettingsHolder(QObject* parent) : QObject(parent) {}
    // The env's one, made on first ask; QML's is the program's.
    static SettingsHolder& of(FeatureEnv& env);
    static SettingsHolder* create(QQmlEngine*, QJSEngine*);

    int current() const { return current_.value_or(-1); }
    QString currentName() const;
    std::optional<int> pending() const { return pending_; }
    // Whether a section was asked for by name since the last screen started: that screen
    // enters its page. Answers and clears it.
    bool takeEntry() { return std::exchange(entry_, false); }
    SettingsScreenModel* mounted() const { return mounted_; }

    Q_INVOKABLE void open(int section);
    // "--settings <name>": the section of exactly that name, or none.
    void setPendingName(const QString& name);

    // For the screens.
    void mount(SettingsScreenModel* screen);
    void unmount(SettingsScreenModel* screen);
    void setCurrent(int section);

  signals:
    void currentChanged();

  private:
    std::optional<int> current_;
    std::optional<int> pending_;
    bool entry_ = false;
    QPointer<SettingsScreenModel> mounted_;
};

class SettingsScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int section READ section NOTIFY sectionChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchChanged)
    Q_PROPERTY(QString query READ query NOTIFY searchChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchChanged)
    Q_PROPERTY(QString eyebrow READ eyebrow NOTIFY headerChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY headerChanged)
    Q_PROPERTY(int headerKey READ headerKey NOTIFY headerChanged)
    Q_PROPERTY(int pageKey READ pageKey NOTIFY pageChanged)
    Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY pageChanged)
    // Each result: {section, title, subtitle (the section's title), icon}.
    Q_PROPERTY(QVariantList results READ results NOTIFY searchChanged)
    Q_PROPERTY(QString noMatches READ noMatches NOTIFY searchChanged)
    // The results keyed by title, so the rows that stay keep their delegates between keystrokes.
    Q_PROPERTY(vt::lists::KeyedList* resultItems READ resultItems CONSTANT)

  public:
    // Starts on the pending section, else account, and mounts itself.
    explicit SettingsScreenModel(QObject* parent = nullptr);
    SettingsScreenModel(SettingsHolder& holder, QObject* parent = nullptr);
    ~SettingsScreenModel() override;

    int section() const { return section_; }
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    QString query() const { return searchText_.trimmed(); }
    bool searching() const { return !query().isEmpty(); }
    QString eyebrow() const;
    QString heading() const;
    int headerKey() const { return headerKey_; }
    int pageKey() const { return headerKey_; }
    QUrl pageUrl() const;
    QVariantList results() const;
    QString noMatches() const;
    lists::KeyedList* resultItems() { return &resultItems_; }

    // The one section change: sets the section, empties the search text.
    Q_INVOKABLE void open(int section);
    // A section opened by name from outside the screen ("--settings <name>", a link to a
    // page): its page takes the focus once it shows. Answers and clears that request.
    void requestEntry();
    Q_INVOKABLE bool takeEntry();

  signals:
    void entryRequested();
    void sectionChanged();
    void searchChanged();
    void headerChanged();
    void pageChanged();

  private:
    void headerMoved();
    void refreshResults();
    SettingsHolder& holder_;
    int section_ = 0;
    QString searchText_;
    int headerKey_ = 0;
    lists::KeyedList resultItems_;
    bool entry_ = false; // see requestEntry
};

} // namespace vt::settings
