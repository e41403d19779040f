/*
 * Keeps the saved titles of the library screen, narrowed by a type filter and a typed search,
 * along with the texts shown around them. Core events and changes to the filter or query all lead
 * to rebuild(), which reads the core's last values again, refills the shown list and then calls
 * tell(). tell() signals only the groups of values that differ from those last told. Searching can
 * begin from the on-screen button or straight from a real keyboard, and typed_ remembers which of
 * the two made the latest edit.
 */
#include "features/library/library_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "features/downloads/downloads_routes.h"
#include "frame/feature_env.h"
#include "input/typed_key.h"
#include "lists/title_entries.h"
#include "state/records/title.h"

#include <QRegularExpression>

namespace vt::library {

LibraryModel::LibraryModel(QObject* parent)
    : LibraryModel(programEnv().core, QStringLiteral("https://plenwick.app/account"), parent) {
    // Only this constructor follows the tab; a model built with the other one learns whether it is
    // on screen through setOnScreen().
    programEnv().nav.followTab(this, AppTab::library, [this](bool on) { setOnScreen(on); });
}

LibraryModel::LibraryModel(CoreLink& core, QString accountPage, QObject* parent)
    : QObject(parent), core_(core), accountPage_(std::move(accountPage)) {
    tell(); // the starting values, told to no one yet
}

void LibraryModel::start() {
    if (started_) return;
    started_ = true;
    // The handlers capture a bare this, so each first checks that the model is still alive; an
    // event arriving after its end does nothing.
    std::weak_ptr<bool> alive = alive_;
    for (const char* event : {names::event::library, names::event::downloads, names::event::debrid,
                              names::event::plenwick}) {
        core_.on(event, [this, alive](const QJsonValue&) {
            if (!alive.expired()) rebuild();
        });
    }
    // Takes in what the core already holds, since those values may not be sent again.
    rebuild();
}

void LibraryModel::setOnScreen(bool on) {
    if (on == onScreen_) return;
    onScreen_ = on;
    emit onScreenChanged();
}

// Lower-cases the text and turns each run of other characters into one space: "Spider-Man: 2"
// becomes "spider man 2". Names and queries both pass through here, so punctuation can't keep them
// apart.
QString LibraryModel::normal(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    return text.toLower().replace(separators, QStringLiteral(" ")).trimmed();
}

// A query of punctuation alone gives an empty list, which rebuild() and countText() treat as no
// search.
QStringList LibraryModel::words(const QString& query) {
    return normal(query).split(' ', Qt::SkipEmptyParts);
}

// Every word must occur somewhere in the name, in any order and also inside a longer word: "man
// spi" finds "Spider-Man". An empty word list matches everything.
bool LibraryModel::matches(const QString& name, const QStringList& words) {
    const QString n = normal(name);
    return std::all_of(words.begin(), words.end(), [&](const QString& w) { return n.contains(w); });
}

QList<QJsonObject> LibraryModel::typedList() const {
    QList<QJsonObject> out;
    for (const QJsonObject& t : titles_)
        if (filter_ == QLatin1String("all") || MetaPreview(t).type() == filter_) out.append(t);
    return out;
}

void LibraryModel::rebuild() {
    titles_ = lists::objectsOf(core_.last(names::event::library));
    downloads_ = core_.last(names::event::downloads).toArray();
    debrid_ = core_.last(names::event::debrid).toArray();
    signedIn_ = json::isTrue(core_.last(names::event::plenwick).toObject().value("signedIn"));
    const QList<QJsonObject> typed = typedList();
    // Counted before the search narrows the list, as it is the total in "3 of 12".
    typedCount_ = int(typed.size());
    const QStringList w = words(query_);
    QList<QJsonObject> shown;
    for (const QJsonObject& t : typed)
        if (w.isEmpty() || matches(json::text(t.value("name")), w)) shown.append(t);
    // Has to come before tell(), because body() and countText() read the count of shown_.
    shown_.update(lists::titleEntries(shown));
    tell();
}

void LibraryModel::tell() {
    if (changedSince(searchTold_, {searching_, query_, searchLabel()})) emit searchChanged();
    if (changedSince(bodyTold_, {body(), countText(), welcomeHint(), nothingText()}))
        emit bodyChanged();
    if (changedSince(shortcutsTold_, {downloadsLabel(), cloudShown()})) emit shortcutsChanged();
}

void LibraryModel::setFilter(const QString& filter) {
    if (filter == filter_) return;
    filter_ = filter;
    // Sent before the rebuild, so a directly connected listener still sees the old filter's list
    // here; the new list is told by the model's later signals.
    emit filterChanged();
    rebuild();
}

QString LibraryModel::countText() const {
    if (!words(query_).isEmpty())
        return QString::number(shown_.count()) + " of " + QString::number(typedCount_);
    return QString::number(typedCount_) + " saved";
}

QString LibraryModel::searchLabel() const {
    if (!searching_) return QStringLiteral("Search");
    const QString q = query_.trimmed();
    if (q.isEmpty()) return QStringLiteral("Close search");
    return "\"" + q + "\"" + QString::fromUtf8("  ·  Close");
}

QString LibraryModel::downloadsLabel() const {
    if (downloads_.isEmpty()) return {};
    int busy = 0;
    for (const QJsonValue& d : downloads_) {
        const QString status = d.toObject().value("status").toString();
        // Each comparison adds 0 or 1, so two downloading, one queued and one in another status
        // give "Downloads · 3". With none busy the label has no number, and with no downloads it
        // is empty.
        busy += status == QLatin1String("downloading") || status == QLatin1String("queued");
    }
    return busy ? QString::fromUtf8("Downloads · ") + QString::number(busy)
                : QStringLiteral("Downloads");
}

bool LibraryModel::cloudShown() const {
    return !debrid_.isEmpty();
}

QString LibraryModel::body() const {
    // Tests the whole library, not the filtered list, so a filter or search without results gives
    // "nothing" and not the welcome.
    if (titles_.isEmpty()) return QStringLiteral("welcome");
    return shown_.count() > 0 ? QStringLiteral("grid") : QStringLiteral("nothing");
}

QString LibraryModel::welcomeHint() const {
    if (signedIn_)
        return "Add a movie or series from its details page, or save titles on " + accountPage_ +
               ".";
    return QStringLiteral("Add a movie or series from its details page. Link your Vantrel "
                          "account in Settings to bring in the library you already have.");
}

QString LibraryModel::nothingText() const {
    const QString q = query_.trimmed();
    if (!q.isEmpty()) return "Nothing in your library matches \"" + q + "\".";
    return QStringLiteral("Nothing here yet.");
}

void LibraryModel::openSearch() {
    searching_ = true;
    // The query and list are unchanged, so telling is enough, without a rebuild.
    tell();
    emit focusKeyboard();
}

void LibraryModel::closeSearch() {
    searching_ = false;
    typed_ = false;
    query_.clear();
    rebuild();
    emit focusSearchButton();
}

bool LibraryModel::set(const QString& text) {
    // A text that is too long is refused whole, leaving the query and typed_ as they were.
    if (text.size() > kMaxLength) return false;
    typed_ = false; // a real keyboard's key marks it again
    query_ = text;
    rebuild();
    return true;
}

void LibraryModel::deleteLast() {
    if (!query_.isEmpty()) set(query_.chopped(1));
}

// Returns true when the key was used here. Backspace with nothing to delete returns false, leaving
// the key to the caller.
bool LibraryModel::onKey(int key, const QString& text, int modifiers) {
    if (input::shortcutHeld(modifiers)) return false;
    if (key == Qt::Key_Backspace) {
        if (!searching_ || query_.isEmpty()) return false;
        deleteLast();
        // Must follow deleteLast(), whose set() clears the mark.
        typed_ = true;
        return true;
    }
    // Enter counts only after typing on a real keyboard. It is used up even when there is no grid
    // to focus, and clearing typed_ stops a second Enter from doing the same.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && typed_) {
        typed_ = false;
        if (body() == QLatin1String("grid")) emit focusResults();
        return true;
    }
    // A space counts only while searching.
    const std::optional<QChar> c = input::typedCharacter(text);
    if (!c || (*c == u' ' && !searching_)) return false;
    if (!searching_) {
        searching_ = true; // the focus stays where it is
    }
    set(query_ + text);
    typed_ = true;
    tell(); // the search opened even when the text was too long to take
    return true;
}

void LibraryModel::openDownloads() {
    programEnv().nav.push(new DownloadsRoute);
}

void LibraryModel::openCloud() {
    programEnv().nav.push(new CloudRoute);
}

bool LibraryModel::onBack() {
    // Back closes an open search first; otherwise false lets the caller handle it.
    if (!onScreen_ || !searching_) return false;
    closeSearch();
    return true;
}

} // namespace vt::library
