#pragma once
// View models of the main screen: the tabs whose screens exist (made on first visit, kept
// while the main screen lives) and the top menu's clock.

#include <QAbstractListModel>
#include <QObject>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Nav;

// A list model of the visited tabs (role "tab"), rows appended on first visit only.
class MainScreenModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList visited READ visited NOTIFY visitedChanged)
    Q_PROPERTY(int tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(QVariantList menuTabs READ menuTabs CONSTANT)

  public:
    explicit MainScreenModel(QObject* parent = nullptr);
    MainScreenModel(Nav& nav, QObject* parent);

    // Tab numbers (AppTab) in the order they were first visited.
    QVariantList visited() const { return visited_; }
    int tab() const { return tab_; }
    // The tab buttons of the top menu: every tab but settings, as {tab, label}.
    static QVariantList menuTabs();
    // The QML file of a tab's screen; empty for a tab that has none yet.
    Q_INVOKABLE static QUrl screenUrl(int tab);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{Qt::UserRole + 1, "tab"}}; }

  signals:
    void visitedChanged();
    void tabChanged();

  private:
    void follow();
    Nav& nav_;
    QVariantList visited_;
    int tab_ = -1;
};

class MenuClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

  public:
    explicit MenuClock(QObject* parent = nullptr);
    QString text() const { return text_; }
    // Hours on a 12-hour dial (1 to 12), a colon and two-digit minutes, without AM or PM.
    static QString clockText(QTime time);
    // How long after `now` the next minute has surely begun.
    static int msToNextMinute(QTime now);
    void refresh(QTime now);

  signals:
    void textChanged();

  private:
    QString text_;
    QTimer timer_;
};
