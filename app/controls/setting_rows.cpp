/*
 * Turns a page's calls into plain maps for the view and keeps the callbacks here, joined to the
 * maps by id. There are two sets of state: the page shown (rows_, actions_) and the page being
 * filled (building_, next_, group_, groupRows_). begin() empties the second, the row calls add to
 * it, and publish() puts it in place of the first. The view then answers with an id, which
 * activate() and pick() use as an index into actions_.
 */
#include "controls/setting_rows.h"

#include <QVariantMap>

namespace vt::controls {

// Clears only the page being filled. The rows shown and their actions stay in place, so ids the
// view holds keep working until publish().
void SettingRows::begin() {
    building_.clear();
    next_.clear();
    group_.reset();
    groupRows_.clear();
}

void SettingRows::add(const QString& type, QVariantMap fields, Action action) {
    fields.insert("type", type);
    // An id is the action's index in next_, read before the push. A toggle, an info line and a
    // link added in that order get 0, no id and 1.
    if (action.activate || action.change) {
        fields.insert("id", int(next_.size()));
        next_.push_back(std::move(action));
    }
    (group_ ? groupRows_ : building_).append(fields);
}

// Harmless when no group is open, so group() and publish() call it without checking.
void SettingRows::closeGroup() {
    if (!group_) return;
    // An empty group starts as false and is not plain; otherwise a single row that isn't "cards"
    // makes it false.
    bool plain = !groupRows_.isEmpty();
    for (const QVariant& row : groupRows_)
        plain = plain && row.toMap().value("type") == "cards";
    group_->insert("plain", plain);
    group_->insert("rows", groupRows_);
    building_.append(*group_);
    group_.reset();
    groupRows_.clear();
}

void SettingRows::header(const QString& title, const QString& subtitle, const QString& icon,
                         const QColor& colorA, const QColor& colorB) {
    add("header", {{"title", title},
                   {"subtitle", subtitle},
                   {"icon", icon},
                   {"colorA", colorA},
                   {"colorB", colorB}});
}

// Groups don't nest: opening one first files the group before it, with its rows, into the page.
void SettingRows::group(const QString& title, const QString& footnote) {
    closeGroup();
    group_ = QVariantMap{{"type", "group"}, {"title", title}, {"footnote", footnote}};
}

void SettingRows::toggle(const QString& label, const QString& help, const QString& icon, bool on,
                         std::function<void(bool)> change) {
    // The state is captured when the row is made: one added as off calls change(true) on each
    // activation until the page is filled again.
    add("toggle", {{"label", label}, {"help", help}, {"icon", icon}, {"on", on}},
        {[change = std::move(change), on] { change(!on); }, {}, std::nullopt, {}});
}

void SettingRows::select(const QString& label, const QString& help, const QString& icon,
                         std::vector<Option> options, const Value& current,
                         std::function<void(const Value&)> change) {
    // The first choice with the current id names it; a value no choice has shows as it is.
    QString shown = current.value_or(QString());
    QVariantList names;
    int selected = -1;
    for (std::size_t i = 0; i < options.size(); ++i) {
        // With the ids null, "0" and "8", a current "8" gives index 2 and that choice's name; "5"
        // leaves -1 and shows "5".
        if (selected < 0 && options[i].id == current) {
            selected = int(i);
            shown = options[i].name;
        }
        // One entry per option in the same order, so the index the view sends to pick() also fits
        // the action's options.
        names.append(QVariantMap{{"name", options[i].name}, {"about", options[i].about}});
    }
    add("select",
        {{"label", label},
         {"help", help},
         {"icon", icon},
         {"options", names},
         {"value", shown},
         {"selected", selected}},
        {{}, std::move(options), current, std::move(change)});
}

void SettingRows::info(const QString& label, const QString& value, const QString& icon) {
    add("info", {{"label", label}, {"value", value}, {"icon", icon}});
}

void SettingRows::link(const QString& label, const QString& help, const QString& icon,
                       std::function<void()> activate) {
    add("link", {{"label", label}, {"help", help}, {"icon", icon}},
        {std::move(activate), {}, std::nullopt, {}});
}

void SettingRows::notice(const QString& text) {
    add("notice", {{"text", text}});
}

void SettingRows::card(const QString& kind, QVariantMap card, std::function<void()> activate) {
    // The id goes on the card, not on the row around it, since several cards can share one row. A
    // card takes an id even when its callback is empty.
    card.insert("id", int(next_.size()));
    next_.push_back({std::move(activate), {}, std::nullopt, {}});
    // A card joins the row of cards of its kind just before it.
    QVariantList& rows = group_ ? groupRows_ : building_;
    if (!rows.isEmpty()) {
        // toMap() and toList() give copies, so the longer list has to be written back into the map
        // and the map into the row, or the new card would be lost.
        QVariantMap last = rows.last().toMap();
        if (last.value("type") == "cards" && last.value("kind") == kind) {
            QVariantList cards = last.value("cards").toList();
            cards.append(card);
            last.insert("cards", cards);
            rows.last() = last;
            return;
        }
    }
    rows.append(QVariantMap{{"type", "cards"}, {"kind", kind}, {"cards", QVariantList{card}}});
}

void SettingRows::choice(const QString& title, const QString& about, const QString& icon,
                         bool selected, std::function<void()> activate) {
    card("choice", {{"title", title}, {"about", about}, {"icon", icon}, {"selected", selected}},
         std::move(activate));
}

void SettingRows::picture(const QString& title, const QString& about, const QString& picture,
                          bool selected, std::function<void()> activate) {
    card("picture",
         {{"title", title}, {"about", about}, {"picture", picture}, {"selected", selected}},
         std::move(activate));
}

void SettingRows::action(const QString& title, bool enabled, const QString& status, bool busy,
                         double progress, std::function<void()> activate) {
    add("action",
        {{"title", title},
         {"enabled", enabled},
         {"status", status},
         {"busy", busy},
         {"progress", progress}},
        {std::move(activate), {}, std::nullopt, {}});
}

void SettingRows::publish() {
    // The last group has no group() after it to close it, and its rows would be missing from
    // building_ without this.
    closeGroup();
    rows_ = building_;
    // Rows and actions are both replaced before the signal, so an id read by a rowsChanged handler
    // already belongs to the new actions.
    actions_ = std::move(next_);
    next_.clear();
    building_.clear();
    emit rowsChanged();
}

void SettingRows::activate(int id) {
    if (id < 0 || id >= int(actions_.size())) return;
    // A copy: the action may fill the rows (and the actions) anew under it.
    const auto run = actions_[std::size_t(id)].activate;
    if (run) run();
}

void SettingRows::pick(int id, int option) {
    if (id < 0 || id >= int(actions_.size())) return;
    // Copied whole for the same reason as in activate(): change may publish a new page and replace
    // actions_ while it runs.
    const Action a = actions_[std::size_t(id)];
    if (option < 0 || option >= int(a.options.size()) || !a.change) return;
    const Value picked = a.options[std::size_t(option)].id;
    if (picked == a.current) return;
    a.change(picked);
}

} // namespace vt::controls
