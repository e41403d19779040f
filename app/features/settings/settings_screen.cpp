/*
 * Lets code outside the settings screen choose its section whether or not a screen exists, and
 * runs the screen's own section and search state. A request to the holder goes to the mounted
 * screen or waits for the next one, which reads it while being constructed. A screen holds a plain
 * reference to its holder and uses it up to its destructor, so the holder must outlive it.
 */
#include "features/settings/settings_screen.h"

#include "features/settings/settings_search.h"
#include "features/settings/settings_sections.h"

#include <QQmlEngine>
#include <utility>

namespace vt::settings {

SettingsHolder& SettingsHolder::of(FeatureEnv& env) {
    // Handed over as a unique_ptr, so the holder gets no QObject parent that could delete it a
    // second time.
    return env.shared.get<SettingsHolder>([] { return std::make_unique<SettingsHolder>(nullptr); });
}

SettingsHolder* SettingsHolder::create(QQmlEngine*, QJSEngine*) {
    SettingsHolder* holder = &of(programEnv());
    // QML would otherwise own what create() returns and delete the holder that C++ code still
    // uses.
    QQmlEngine::setObjectOwnership(holder, QQmlEngine::CppOwnership);
    return holder;
}

QString SettingsHolder::currentName() const {
    return current_ ? QString::fromUtf8(sections()[*current_].name) : QString();
}

void SettingsHolder::open(int section) {
    if (section < 0 || section >= SettingsSections::count()) return;
    if (mounted_) {
        // The section is switched first, so the page that takes the focus is the new one.
        mounted_->open(section);
        mounted_->requestEntry();
    } else {
        pending_ = section;
        entry_ = true;
    }
}

void SettingsHolder::setPendingName(const QString& name) {
    // An unknown name also wipes an earlier pending section, and no focus is requested.
    pending_ = sectionNamed(name);
    entry_ = pending_.has_value();
}

void SettingsHolder::mount(SettingsScreenModel* screen) {
    mounted_ = screen;
    setCurrent(screen->section());
}

void SettingsHolder::unmount(SettingsScreenModel* screen) {
    // A new screen may mount before the old one is destroyed; the check keeps the late unmount
    // from dropping the newer screen.
    if (mounted_ == screen) mounted_ = nullptr;
}

void SettingsHolder::setCurrent(int section) {
    // An empty optional equals no int, so the first call gets through even for section 0.
    if (current_ == section) return;
    current_ = section;
    emit currentChanged();
}

SettingsScreenModel::SettingsScreenModel(QObject* parent)
    : SettingsScreenModel(SettingsHolder::of(programEnv()), parent) {}

SettingsScreenModel::SettingsScreenModel(SettingsHolder& holder, QObject* parent)
    : QObject(parent), holder_(holder), section_(holder.pending().value_or(kAccount)),
      entry_(holder.takeEntry()) {
    refreshResults();
    // Mounting comes last because the holder reads section() back at once.
    holder_.mount(this);
}

void SettingsScreenModel::refreshResults() {
    QList<lists::KeyedList::Entry> next;
    for (const QVariant& row : results()) {
        const QVariantMap map = row.toMap();
        next.append({map.value("title").toString(), map});
    }
    // The list is replaced before searchChanged goes out. Callers that change searchText_ rely on
    // this method for that signal.
    resultItems_.update(std::move(next));
    emit searchChanged();
}

SettingsScreenModel::~SettingsScreenModel() {
    holder_.unmount(this);
}

void SettingsScreenModel::setSearchText(const QString& text) {
    if (text == searchText_) return;
    // Taken before the text changes. From "" to "w" the header and page move; from "w" to "wi"
    // only the heading's text changes; from "" to a blank neither does.
    const bool was = searching();
    searchText_ = text;
    refreshResults();
    if (was != searching())
        headerMoved();
    else if (searching())
        emit headerChanged(); // the heading's text only
}

QString SettingsScreenModel::eyebrow() const {
    return searching() ? QStringLiteral("Search") : QString::fromUtf8(sections()[section_].title);
}

QString SettingsScreenModel::heading() const {
    if (searching()) return QString::fromUtf8("Settings matching \u201C") + query() + u'\u201D';
    return QString::fromUtf8(sections()[section_].heading);
}

QUrl SettingsScreenModel::pageUrl() const {
    return searching() ? QUrl() : SettingsSections::pageUrl(section_);
}

// Not searching, the hidden list holds every row: the rows a search keeps then have their
// delegates made already, and the first key only removes and moves rows.
QVariantList SettingsScreenModel::results() const {
    QVariantList out;
    for (const SettingEntry& e : searching() ? searchSettings(query()) : settingEntries()) {
        const SettingsSection& s = sections()[e.section];
        out << QVariantMap{{"section", e.section},
                           {"title", QString::fromUtf8(e.title)},
                           {"subtitle", QString::fromUtf8(s.title)},
                           {"icon", QString::fromUtf8(s.icon)}};
    }
    return out;
}

QString SettingsScreenModel::noMatches() const {
    return QStringLiteral("No settings match \"") + query() + QStringLiteral("\".");
}

void SettingsScreenModel::open(int section) {
    if (section < 0 || section >= SettingsSections::count()) return;
    const bool changed = section != section_;
    // Both flags are taken before the state changes, as clearing the text below ends the search.
    const bool wasSearching = searching();
    section_ = section;
    // Tests the raw text, not searching(): blanks alone are no search but must still be emptied.
    if (!searchText_.isEmpty()) {
        searchText_.clear();
        refreshResults();
    }
    if (changed) emit sectionChanged();
    // Reopening the shown section outside a search leaves the header and the page's scroll
    // position alone.
    if (changed || wasSearching) headerMoved();
    holder_.setCurrent(section_);
}

void SettingsScreenModel::requestEntry() {
    entry_ = true;
    emit entryRequested();
}

bool SettingsScreenModel::takeEntry() {
    // Reads and clears in one step, so one request gives the focus once.
    return std::exchange(entry_, false);
}

void SettingsScreenModel::headerMoved() {
    // Raised before the signals, so handlers read the new value; headerKey and pageKey share this
    // counter.
    ++headerKey_;
    emit headerChanged();
    emit pageChanged();
}

} // namespace vt::settings
