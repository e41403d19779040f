/*
 * Moves the focus around a web page by sending it one small script per command and reading the
 * JSON it answers. An arrow takes two trips: "list" fetches the boxes, pageTarget() picks one
 * here, and "focus" moves to it; OK takes one, "activate". ask() lets one such request run at a
 * time through busy_, and page_ marks which page an answer belongs to. Text from the on-screen
 * keyboard goes round that queue, straight to run_, so no key is dropped. Each control the page
 * describes ends in show(), which keeps the ring.
 */
#include "features/pcgames/page_nav.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace vt::pcgames {
namespace {

// The page's side, a function of one command. It sees only the main document (a form inside a
// frame of another site stays out of reach) and answers JSON text. Natively focusable controls
// count unless taken out of the tab order; others count when they are in it. A password is
// never read; a field's text is written the way typing would (the native setter, then input
// and change events), so the page's own scripts see the change.
constexpr char kScript[] = R"js((function (command) {
  'use strict';
  var nav = window.__vtPageNav || (window.__vtPageNav = { field: null });
  var native = 'a[href], area[href], button, input, select, textarea, summary';
  var selector = native + ', [tabindex], [contenteditable="true"], [contenteditable=""]';
  var textTypes = ['text', 'email', 'password', 'search', 'tel', 'url', 'number'];
  function focusable(e) {
    if (e.matches(native)) return !(e.hasAttribute('tabindex') && e.tabIndex < 0);
    return e.tabIndex >= 0;
  }
  function shown(e) {
    if (e.disabled || (e.getAttribute('type') || '').toLowerCase() === 'hidden') return false;
    var r = e.getBoundingClientRect();
    if (r.width < 1 || r.height < 1) return false;
    var s = getComputedStyle(e);
    return s.visibility !== 'hidden' && s.display !== 'none' && s.pointerEvents !== 'none';
  }
  function kind(e) {
    var tag = e.tagName.toLowerCase();
    if (tag === 'textarea' || e.isContentEditable) return 'text';
    if (tag === 'input') {
      var t = (e.getAttribute('type') || 'text').toLowerCase();
      if (t === 'password') return 'password';
      if (textTypes.indexOf(t) >= 0) return 'text';
      if (t === 'checkbox' || t === 'radio') return 'check';
      return 'button';
    }
    if (tag === 'select') return 'choice';
    if (tag === 'a' || tag === 'area') return 'link';
    return 'button';
  }
  function box(e) { var r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; }
  function describe(e) { return e ? { kind: kind(e), box: box(e) } : null; }
  function typing(e) { var k = kind(e); return k === 'text' || k === 'password'; }
  function focus(e) {
    e.focus({ preventScroll: true });
    e.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    return describe(e);
  }
  var items = Array.prototype.filter.call(document.querySelectorAll(selector),
                                          function (e) { return focusable(e) && shown(e); });
  var at = items.indexOf(document.activeElement) >= 0 ? document.activeElement : null;
  function run() {
    switch (command.op) {
    case 'list':
      return { at: items.indexOf(at), page: [innerWidth, innerHeight], boxes: items.map(box) };
    case 'focus':
      return items.length === command.count && items[command.index] ? focus(items[command.index]) : null;
    case 'enter':
      if (at) return describe(at);
      var first = items.filter(typing)[0] || items[0];
      return first ? focus(first) : null;
    case 'next':
      var i = items.indexOf(nav.field && nav.field.isConnected ? nav.field : at);
      return i >= 0 && i + 1 < items.length ? focus(items[i + 1]) : describe(at);
    case 'activate':
      if (!at) return null;
      if (typing(at)) {
        nav.field = at;
        var d = describe(at);
        d.value = d.kind === 'password' ? '' : (at.isContentEditable ? at.textContent : at.value);
        return d;
      }
      at.click();
      return describe(at);
    case 'setText':
      var f = nav.field;
      if (!f || !f.isConnected) return false;
      if (f.isContentEditable) f.textContent = command.text;
      else Object.getOwnPropertyDescriptor(Object.getPrototypeOf(f), 'value').set.call(f, command.text);
      f.dispatchEvent(new Event('input', { bubbles: true }));
      f.dispatchEvent(new Event('change', { bubbles: true }));
      return true;
    case 'where':
      return describe(at);
    }
    return null;
  }
  return JSON.stringify(run());
}))js";

// Reads [left, top, width, height] as the script's box() writes it. Anything but four elements
// gives an empty rectangle, which show() takes as no ring.
QRectF boxOf(const QJsonValue& v) {
    const QJsonArray b = v.toArray();
    return b.size() == 4
               ? QRectF(b[0].toDouble(), b[1].toDouble(), b[2].toDouble(), b[3].toDouble())
               : QRectF();
}

// key() handles OK before it gets here, so ok shares right's branch only to complete the switch.
FocusNav::Direction directionOf(PageKey key) {
    switch (key) {
    case PageKey::up:
        return FocusNav::Up;
    case PageKey::down:
        return FocusNav::Down;
    case PageKey::left:
        return FocusNav::Left;
    case PageKey::right:
    case PageKey::ok:
        break;
    }
    return FocusNav::Right;
}

} // namespace

int pageTarget(const QRectF& from, const QList<QRectF>& boxes, int skip,
               FocusNav::Direction direction, const QSizeF& page) {
    // The limit holds only for boxes outside the focused box's band; one inside the band is never
    // refused for its distance across.
    const double limit = FocusNav::crossLimit(from, page, direction);
    int best = -1;
    FocusNav::Score bestScore{};
    for (int i = 0; i < boxes.size(); ++i) {
        if (i == skip) continue;
        const auto s = FocusNav::score(from, boxes[i], direction);
        if (!s || (!s->inBand && s->crossGap > limit)) continue;
        // In the band beats out of it, then the smaller gap, then the smaller cross. A box in the
        // band with gap 300 wins over one outside with gap 20. Full ties keep the earlier box,
        // since only a strictly smaller value replaces the best.
        const bool better = best < 0 || (s->inBand != bestScore.inBand ? s->inBand
                                         : s->gap != bestScore.gap     ? s->gap < bestScore.gap
                                                                   : s->cross < bestScore.cross);
        if (better) best = i, bestScore = *s;
    }
    return best;
}

void PageField::setText(const QString& text) {
    // Writing the same text again sends nothing to the page.
    if (text == text_) return;
    text_ = text;
    emit textChanged();
    emit edited(text_);
}

// Emits textChanged but not edited, so text that came from the page, or the clearing in release(),
// isn't written back into it. textChanged also announces echoMode, which is why it goes out even
// when the text is the same.
void PageField::load(const QString& text, bool password) {
    text_ = text;
    password_ = password;
    emit textChanged();
}

PageNav::PageNav(Run run, QObject* parent) : QObject(parent), run_(std::move(run)) {
    // Each key of the keyboard goes on into the page: the whole text, so a later one never
    // depends on an earlier one having arrived.
    connect(&field_, &PageField::edited, this, [this](const QString& text) {
        // Goes to run_ directly instead of through ask(), which would drop the text while another
        // request runs. The answer is ignored.
        run_(script({{"op", "setText"}, {"text", text}}), [](auto) {});
    });
    connect(&field_, &PageField::submitted, this, [this] {
        // Clears only the copy kept here; the page's field keeps its text. The move on may wait
        // its turn, unlike an arrow, because a dropped "next" would leave the user on the field
        // just finished.
        field_.release();
        ask(
            {{"op", "next"}}, [this](const QJsonValue& v) { show(v); }, true);
    });
}

PageNav::~PageNav() {
    *alive_ = false;
}

// The script is a function in parentheses, and the command is added as its argument, as in
// (function ...)({"op":"where"}). JSON's escaping keeps quotes and line breaks in a field's text
// inside their string.
QString PageNav::script(const QJsonObject& command) {
    return QString::fromUtf8(kScript) + u'(' +
           QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)) + u')';
}

bool PageNav::ask(const QJsonObject& command, Answer answer, bool waits) {
    if (busy_) {
        // emplace() replaces a request already waiting, so at most one is held.
        if (waits) waiting_.emplace(command, std::move(answer));
        return false;
    }
    // Set before run_, so that an answer given before run_ returns can clear it for good.
    busy_ = true;
    std::weak_ptr<bool> alive = alive_;
    const int page = page_;
    run_(script(command),
         [this, alive, page, answer = std::move(answer)](tl::expected<QString, QString> text) {
             // The weak pointer is tested first because page_ can't be read once the object is
             // gone. An answer for an earlier page returns without touching busy_, which by then
             // may belong to a newer request.
             if (alive.expired() || page != page_) return;
             // Cleared before the answer runs, since move() asks for "focus" or "enter" from
             // inside it and would otherwise be dropped.
             busy_ = false;
             // A failed script skips the answer and leaves the ring alone, but the waiting request
             // below still gets its turn.
             if (text) {
                 const QJsonDocument doc = QJsonDocument::fromJson(
                     QByteArray("[") + text->toUtf8() + QByteArray("]")); // a bare null or true too
                 if (doc.isArray()) answer(doc.array().at(0));
             }
             // If the answer has started a request of its own, the waiting one stays until that
             // ends. It is taken out of waiting_ before being sent, so it can't run twice.
             if (!busy_ && waiting_) {
                 auto [next, then] = std::move(*std::exchange(waiting_, std::nullopt));
                 ask(next, std::move(then));
             }
         });
    return true;
}

// True even when ask() drops the request: the key still belongs to the page and mustn't act
// elsewhere.
bool PageNav::key(PageKey key) {
    if (key == PageKey::ok) {
        ask({{"op", "activate"}}, [this](const QJsonValue& v) { activated(v); });
        return true;
    }
    const FocusNav::Direction direction = directionOf(key);
    ask({{"op", "list"}}, [this, direction](const QJsonValue& v) { move(direction, v); });
    return true;
}

void PageNav::enter() {
    ask({{"op", "enter"}}, [this](const QJsonValue& v) { show(v); });
}

// The running request's answer will be ignored from here on, so it can't clear busy_ itself;
// without the reset every later key would be dropped.
void PageNav::forget() {
    ++page_;
    busy_ = false;
    waiting_.reset();
    field_.release();
    show(QJsonValue());
}

void PageNav::move(FocusNav::Direction direction, const QJsonValue& list) {
    const QJsonObject o = list.toObject();
    const int at = o.value("at").toInt(-1);
    const QJsonArray boxes = o.value("boxes").toArray();
    // The script gives -1 when none of its listed controls has the focus. The arrow then only
    // brings the focus into the page. The test also covers an answer without "at" and keeps
    // rects[at] in range.
    if (at < 0 || at >= boxes.size()) return enter();
    QList<QRectF> rects;
    for (const QJsonValue& b : boxes)
        rects << boxOf(b);
    const QJsonArray page = o.value("page").toArray();
    const QSizeF size(page.at(0).toDouble(), page.at(1).toDouble());
    const int target = pageTarget(rects[at], rects, at, direction, size);
    if (target < 0) return emit left(direction);
    // The count lets the script notice that the page has changed since the list. With 12 boxes
    // listed and 13 there now, index 4 may be another control, so the script focuses nothing and
    // answers null, and the ring goes.
    ask({{"op", "focus"}, {"index", target}, {"count", int(boxes.size())}},
        [this](const QJsonValue& v) { show(v); });
}

void PageNav::show(const QJsonValue& control) {
    const QRectF next = control.isObject() ? boxOf(control.toObject().value("box")) : QRectF();
    // An unchanged box emits nothing, so a repeated answer doesn't redraw the ring.
    if (next == ring_) return;
    ring_ = next;
    emit ringChanged();
}

void PageNav::activated(const QJsonValue& control) {
    // Null means the page had no focused control to activate; the ring stays as it is.
    if (!control.isObject()) return;
    show(control);
    const QJsonObject o = control.toObject();
    const QString kind = o.value("kind").toString();
    // Other kinds were already clicked by the script, so nothing is left to do here.
    if (kind != QLatin1String("text") && kind != QLatin1String("password")) return;
    // Filled before the signal, so the keyboard opens on the field's text and echo mode. For a
    // password the script sends an empty value, and the keyboard starts blank.
    field_.load(o.value("value").toString(), kind == QLatin1String("password"));
    emit keyboardRequested();
}

} // namespace vt::pcgames
