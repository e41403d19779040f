#pragma once
// PageNav: a store's own sign-in page driven with arrows, OK and Back. A small script in the
// page (run in a world of its own, out of the page's reach) lists the page's fields, links and
// buttons with their boxes, focuses one, activates it and writes a field's text; the choice of
// where an arrow goes is the interface's own rule (FocusNav's), made here. OK on a text field
// asks for the on-screen keyboard, which edits `field`: every key goes on into the page's field,
// and Done moves on to the next control of the page. The focused control's box is `ring`, in
// the view's coordinates, empty while nothing in the page holds the focus.
//
// One request to the page at a time: a key that comes while one runs is taken and dropped, so a
// held arrow never queues moves. The password typed on the keyboard passes through `field` only
// while the keyboard is open; the page's password is never read back.
//
// QML: login.page.ring, login.page.field; signals keyboardRequested(), left(direction).

#include "focus/focusnav.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <tl/expected.hpp>
#include <utility>

class QJsonValue;

namespace vt::pcgames {

// The keys a page takes.
enum class PageKey { up, down, left, right, ok };

// The box to move to from `from` among the page's boxes (CSS pixels), skipping `skip`: the
// interface's rule, the nearest in the focused box's band, else the nearest not too far across
// the direction for a page of that size. -1 when there is none.
int pageTarget(const QRectF& from, const QList<QRectF>& boxes, int skip,
               FocusNav::Direction direction, const QSizeF& page);

// The text box the on-screen keyboard edits: the page's field, seen through the keyboard's
// contract (text, echoMode, textChanged, submit).
class PageField : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int echoMode READ echoMode NOTIFY textChanged)
    Q_PROPERTY(int cursorPosition READ cursorPosition WRITE setCursorPosition)

  public:
    using QObject::QObject;

    QString text() const { return text_; }
    // Typed on the keyboard: goes on into the page (edited).
    void setText(const QString& text);
    // TextInput's echo modes: 0 shows the text, 2 a bullet a character.
    int echoMode() const { return password_ ? 2 : 0; }
    int cursorPosition() const { return int(text_.size()); }
    void setCursorPosition(int) {}

    // The keyboard opens on a field of the page with this text.
    void load(const QString& text, bool password);
    // Forgets what was typed (the keyboard closed).
    Q_INVOKABLE void release() { load({}, false); }
    // The keyboard's Done.
    Q_INVOKABLE void submit(const QString&) { emit submitted(); }

  signals:
    void textChanged();
    void textEdited();
    void edited(const QString& text);
    void submitted();

  private:
    QString text_;
    bool password_ = false;
};

class PageNav : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by PcLoginModel.")
    Q_PROPERTY(QRectF ring READ ring NOTIFY ringChanged)
    Q_PROPERTY(QObject* field READ field CONSTANT)

  public:
    // Runs a script in the page; the answer is its result as text.
    using Run = std::function<void(const QString& script,
                                   std::function<void(tl::expected<QString, QString>)> done)>;
    explicit PageNav(Run run, QObject* parent = nullptr);
    ~PageNav() override;

    QRectF ring() const { return ring_; }
    PageField* field() { return &field_; }

    // A key while the page holds the focus; true when the page took it.
    bool key(PageKey key);
    // The focus came into the page: the control the page has focused, else its first field.
    void enter();
    // The page went elsewhere: nothing of it is focused any more.
    void forget();

    // The script that runs one command in the page.
    static QString script(const QJsonObject& command);

  signals:
    void ringChanged();
    void keyboardRequested();
    // An arrow with nothing further that way in the page: the focus leaves it.
    void left(FocusNav::Direction direction);

  private:
    using Answer = std::function<void(const QJsonValue&)>;
    // One request; dropped (false) while another runs, unless it waits its turn (one at most,
    // the latest: Done's move on, which must not be lost to the focus coming back).
    bool ask(const QJsonObject& command, Answer answer, bool waits = false);
    void move(FocusNav::Direction direction, const QJsonValue& list);
    // The ring from a control's description ({kind, box}), none when null.
    void show(const QJsonValue& control);
    void activated(const QJsonValue& control);

    Run run_;
    PageField field_;
    QRectF ring_;
    bool busy_ = false;
    std::optional<std::pair<QJsonObject, Answer>> waiting_;
    // Bumped by forget(): an answer about an earlier page changes nothing.
    int page_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::pcgames
