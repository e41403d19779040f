// The walk of QuickScreen::find: what each item type is to the walk, and the walk itself.

#include "features/companion/quick_screen.h"

#include <QFont>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQuickItem>
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace vt::companion {

qint64 ObjectIds::id(QObject* object) {
    auto it = ids_.constFind(object);
    if (it != ids_.constEnd()) return *it;
    const qint64 id = next_++;
    ids_.insert(object, id);
    connect(object, &QObject::destroyed, this, [this, object] { ids_.remove(object); });
    return id;
}

namespace {

enum class Kind : std::uint8_t {
    other,
    hidden,
    area,
    item,
    panel,
    eyebrow,
    textField,
    pill,
    row,
    switchIndicator,
    dialogHost,
    text,
    textInput,
    popup,
    page,
};

// The types the walk knows, by QML type name or C++ class name; the most derived match wins.
constexpr std::array<std::pair<std::string_view, Kind>, 13> kNamed{{
    {"CompanionHidden", Kind::hidden},
    {"CompanionArea", Kind::area},
    {"CompanionItem", Kind::item},
    {"Panel", Kind::panel},
    {"Eyebrow", Kind::eyebrow},
    {"VtTextField", Kind::textField},
    {"PillButton", Kind::pill},
    {"SettingRow", Kind::row},
    {"SwitchIndicator", Kind::switchIndicator},
    {"VtDialogHost", Kind::dialogHost},
    {"QQuickText", Kind::text},
    {"QQuickTextInput", Kind::textInput},
    {"QQuickPopupItem", Kind::popup},
}};

// A QML type's class name carries a suffix the engine makes ("PillButton_QMLTYPE_12",
// "PillButton_QML_40" for an instance that adds properties of its own).
std::string_view typeName(const char* className) {
    std::string_view name(className);
    const auto generated = name.find("_QML");
    return generated == std::string_view::npos ? name : name.substr(0, generated);
}

// QObject::isSignalConnected is protected: a pointer to it named through a derived class is a
// pointer to QObject's own member, callable on any object. QML's signal handlers count.
struct SignalPeek : QObject {
    static bool connected(const QObject* object, const QMetaMethod& signal) {
        return (object->*(&SignalPeek::isSignalConnected))(signal);
    }
};

} // namespace

struct QuickScreen::Types {
    struct Info {
        Kind kind = Kind::other;
        QMetaMethod activated;  // pill, row: the action's signal
        QMetaProperty pageKind; // page: its route's kind
        QByteArray className;   // what the entry was made for
    };

    // Kept by the meta-object's address, which the engine gives again to another type once an
    // object's own meta-object (one that adds properties) or a released type has gone: an entry
    // is used only while its class name still matches.
    const Info& of(const QObject* object) {
        const QMetaObject* meta = object->metaObject();
        auto it = known.find(meta);
        if (it == known.end())
            it = known.insert(meta, classify(meta));
        else if (it->className != meta->className())
            *it = classify(meta);
        return *it;
    }

    static Info classify(const QMetaObject* meta) {
        Info info;
        info.className = meta->className();
        for (const QMetaObject* m = meta; m && info.kind == Kind::other; m = m->superClass()) {
            const std::string_view name = typeName(m->className());
            for (const auto& [known, kind] : kNamed)
                if (name == known) {
                    info.kind = kind;
                    break;
                }
        }
        if (info.kind == Kind::pill || info.kind == Kind::row) {
            const int signal = meta->indexOfSignal("activated()");
            if (signal >= 0) info.activated = meta->method(signal);
        }
        // A page of the application root: the one layer of the stack that shows.
        const int kind = meta->indexOfProperty("kind");
        if (info.kind == Kind::other && kind >= 0 && meta->indexOfProperty("route") >= 0 &&
            meta->indexOfProperty("isTop") >= 0 && meta->indexOfProperty("seq") >= 0) {
            info.kind = Kind::page;
            info.pageKind = meta->property(kind);
        }
        return info;
    }

    QHash<const QMetaObject*, Info> known;
};

namespace {

using Types = QuickScreen::Types;

struct Group {
    QString eyebrow;
    QString bold;
    QString name() const { return !eyebrow.isEmpty() ? eyebrow : bold; }
};

// A route: a page of the stack, one dialog of a dialog host or a Qt Quick popup.
struct Route {
    bool first = false;   // the main screen
    bool current = false; // on top of its host
};

struct Context {
    bool inArea = false;
    bool inControl = false;
    int group = -1;
    int route = -1;
    QQuickItem* item = nullptr;  // the CompanionItem around
    QQuickItem* field = nullptr; // the VtTextField around
};

struct Found {
    QQuickItem* node;
    Context at;
};

struct Walk {
    Types& types;
    std::vector<Group> groups;
    std::vector<Route> routes;
    std::vector<Found> boxes;
    std::vector<Found> controls;

    int route(bool first, bool current) {
        routes.push_back({first, current});
        return static_cast<int>(routes.size()) - 1;
    }

    bool offered(QQuickItem* node, const Types::Info& info, const Context& at) const {
        if (!info.activated.isValid() || !SignalPeek::connected(node, info.activated)) return false;
        return at.inArea || (at.route >= 0 && !routes[at.route].first);
    }

    void nameByBold(QQuickItem* node, const Context& at) {
        Group& group = groups[at.group];
        if (!group.bold.isEmpty() || node->property("font").value<QFont>().weight() < 600) return;
        group.bold = node->property("text").toString();
    }

    void visit(QQuickItem* node, Context at) {
        if (!node->isVisible()) return;
        const Types::Info& info = types.of(node);
        switch (info.kind) {
        case Kind::hidden:
            return;
        case Kind::area:
            at.inArea = true;
            break;
        case Kind::panel:
            groups.emplace_back();
            at.group = static_cast<int>(groups.size()) - 1;
            break;
        case Kind::eyebrow:
            if (at.group >= 0 && groups[at.group].eyebrow.isEmpty())
                groups[at.group].eyebrow = node->property("text").toString();
            break;
        case Kind::item:
            at.item = node;
            at.inControl = true;
            break;
        case Kind::textField:
            at.field = node;
            at.inControl = true;
            break;
        case Kind::pill:
            at.inControl = true;
            if (node->isEnabled() && offered(node, info, at)) controls.push_back({node, at});
            break;
        case Kind::row:
            at.inControl = true;
            if (offered(node, info, at)) controls.push_back({node, at});
            break;
        case Kind::text:
            if (at.group >= 0 && !at.inControl) nameByBold(node, at);
            break;
        case Kind::textInput:
            if (!node->property("readOnly").toBool()) boxes.push_back({node, at});
            break;
        case Kind::page:
            at.route = route(info.pageKind.read(node).toInt() == 0, true);
            break;
        case Kind::popup:
            at.route = route(false, true);
            break;
        default:
            break;
        }
        const QList<QQuickItem*> children = node->childItems();
        if (info.kind != Kind::dialogHost) {
            for (QQuickItem* child : children)
                visit(child, at);
            return;
        }
        // Each dialog of a host is a route of its own; the last one showing is on top.
        qsizetype top = children.size() - 1;
        while (top >= 0 && !children[top]->isVisible())
            --top;
        for (qsizetype i = 0; i <= top; ++i) {
            Context inDialog = at;
            inDialog.route = route(false, i == top);
            visit(children[i], inDialog);
        }
    }

    // The popup on top: the last route met that is current and not the main screen.
    int topPopup() const {
        for (int r = static_cast<int>(routes.size()) - 1; r >= 0; --r)
            if (routes[r].current && !routes[r].first) return r;
        return -1;
    }
};

QJsonValue textOrNull(const QVariant& value) {
    const QString text = value.toString();
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QString labelOf(const Found& box) {
    for (const char* key : {"label", "hint"}) {
        const QString text = box.at.field ? box.at.field->property(key).toString() : QString();
        if (!text.isEmpty()) return text;
    }
    const QString placeholder = box.node->property("placeholderText").toString();
    return placeholder.isEmpty() ? QStringLiteral("Text box") : placeholder;
}

// The item a row's trailing part loaded, when the row has one.
QQuickItem* trailingOf(QQuickItem* row) {
    auto* trailing = row->property("trailing").value<QQmlComponent*>();
    auto* body = row->property("contentItem").value<QQuickItem*>();
    if (!trailing || !body) return nullptr;
    for (QQuickItem* child : body->childItems())
        if (child->inherits("QQuickLoader") &&
            child->property("sourceComponent").value<QQmlComponent*>() == trailing)
            return child->property("item").value<QQuickItem*>();
    return nullptr;
}

void addGroupAndItem(QJsonObject& entry, const Walk& walk, const Context& at, ObjectIds& ids) {
    if (at.group >= 0) {
        const QString name = walk.groups[at.group].name();
        if (!name.isEmpty()) entry.insert("group", name);
    }
    if (at.item) {
        entry.insert("item", ids.id(at.item));
        entry.insert("itemTitle", at.item->property("title").toString());
        entry.insert("itemSubtitle", textOrNull(at.item->property("subtitle")));
    }
}

} // namespace

QuickScreen::QuickScreen(std::function<QQuickItem*()> root)
    : root_(std::move(root)), types_(std::make_unique<Types>()) {}

QuickScreen::~QuickScreen() = default;

ScreenFound QuickScreen::find() {
    QQuickItem* root = root_ ? root_() : nullptr;
    return root ? findFrom(root) : ScreenFound{};
}

ScreenFound QuickScreen::findFrom(QQuickItem* root) {
    Walk walk{*types_, {}, {}, {}, {}};
    walk.visit(root, {});
    const int top = walk.topPopup();
    auto inTop = [top](const Found& f) { return f.at.route == top; };
    const bool onlyTop =
        top >= 0 && (std::any_of(walk.boxes.begin(), walk.boxes.end(), inTop) ||
                     std::any_of(walk.controls.begin(), walk.controls.end(), inTop));
    ScreenFound found;
    for (const Found& box : walk.boxes) {
        if (onlyTop && !inTop(box)) continue;
        const bool password = box.node->property("echoMode").toInt() != 0;
        QJsonObject entry{{"id", ids_.id(box.node)},
                          {"label", labelOf(box)},
                          // A hidden text never crosses the network; the phone still sets it.
                          {"text", password ? QString() : box.node->property("text").toString()},
                          {"password", password},
                          {"focused", box.node->hasActiveFocus()}};
        addGroupAndItem(entry, walk, {.group = box.at.group}, ids_);
        found.fields.push_back({entry, box.node});
    }
    for (const Found& control : walk.controls) {
        if (onlyTop && !inTop(control)) continue;
        const bool row = types_->of(control.node).kind == Kind::row;
        QJsonObject entry{{"id", ids_.id(control.node)},
                          {"kind", row ? "row" : "button"},
                          {"title", control.node->property("title").toString()}};
        if (row) entry.insert("subtitle", textOrNull(control.node->property("subtitle")));
        addGroupAndItem(entry, walk, control.at, ids_);
        if (QQuickItem* trailing = row ? trailingOf(control.node) : nullptr) {
            const Kind kind = types_->of(trailing).kind;
            const QString text = trailing->property("text").toString();
            if (kind == Kind::switchIndicator)
                entry.insert("checked", trailing->property("checked").toBool());
            else if (kind == Kind::text && !text.isEmpty())
                entry.insert("value", text);
        }
        found.actions.push_back({entry, control.node});
    }
    return found;
}

} // namespace vt::companion
