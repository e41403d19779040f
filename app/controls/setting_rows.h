#pragma once
// SettingRows: a settings page as a list of rows by type, which the shared delegates
// (SettingRowList.qml and the rows it draws) show. A page's model fills it from its tables on
// every change of what it shows: begin(), the rows in page order, then publish().
//
// Row types and their fields (every row has "type"; an actionable row or card an "id"):
//   header   title, subtitle, icon, colorA, colorB     the page's tile, title and subtitle
//   group    title, footnote, plain, rows              a group of the rows below it, drawn as
//            a card with its title over it and its footnote under it; "plain" (cards only)
//            draws the rows without the card
//   toggle   label, help, icon, on                     a switch; activation flips it
//   select   label, help, icon, value, options [{name, about}], selected (index or -1)
//   info     label, value, icon                        a line with a value, not focusable
//   link     label, help, icon                         a line that opens something
//   notice   text                                      an information line in the accent colour
//   cards    kind ("choice" or "picture"), cards       cards side by side: choice cards share
//            the row's width, picture cards wrap; each card {id, title, about, selected, and
//            icon or picture}. Cards added one after another of the same kind share a row.
//   action   title, enabled, status, busy, progress    a button with a status line
// Rows before the first group() stand alone; after it, each row joins the last group.
//
// activate(id) runs a row's action; pick(id, option) changes a select to its option, nothing
// when that is the current choice (null and a text differ; two nulls do not).

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <vector>

namespace vt::controls {

class SettingRows : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("filled by a page's model")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

  public:
    // A choice's id; nothing stands for a choice such as "Same as Basic" that removes a key.
    using Value = std::optional<QString>;
    struct Option {
        Value id;
        QString name;
        QString about;
    };

    using QObject::QObject;

    QVariantList rows() const { return rows_; }

    void begin();
    void header(const QString& title, const QString& subtitle, const QString& icon,
                const QColor& colorA, const QColor& colorB);
    void group(const QString& title, const QString& footnote = {});
    void toggle(const QString& label, const QString& help, const QString& icon, bool on,
                std::function<void(bool)> change);
    void select(const QString& label, const QString& help, const QString& icon,
                std::vector<Option> options, const Value& current,
                std::function<void(const Value&)> change);
    void info(const QString& label, const QString& value, const QString& icon);
    void link(const QString& label, const QString& help, const QString& icon,
              std::function<void()> activate);
    void notice(const QString& text);
    void choice(const QString& title, const QString& about, const QString& icon, bool selected,
                std::function<void()> activate);
    void picture(const QString& title, const QString& about, const QString& picture, bool selected,
                 std::function<void()> activate);
    void action(const QString& title, bool enabled, const QString& status, bool busy,
                double progress, std::function<void()> activate);
    // Ends the page (its last group's footnote) and tells the view.
    void publish();

    Q_INVOKABLE void activate(int id);
    Q_INVOKABLE void pick(int id, int option);

  signals:
    void rowsChanged();

  private:
    struct Action {
        std::function<void()> activate;
        std::vector<Option> options;
        Value current;
        std::function<void(const Value&)> change;
    };
    void add(const QString& type, QVariantMap fields, Action action = {});
    void card(const QString& kind, QVariantMap card, std::function<void()> activate);
    void closeGroup();

    QVariantList rows_;
    std::vector<Action> actions_;
    // The page being filled: its rows so far, the open group and that group's rows.
    QVariantList building_;
    std::vector<Action> next_;
    std::optional<QVariantMap> group_;
    QVariantList groupRows_;
};

} // namespace vt::controls
