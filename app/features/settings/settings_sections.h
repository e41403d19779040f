#pragma once
// The twelve settings sections in rail order (their names are also the "--settings" option's
// and the phone companion's page ids) and the one list of pages this build draws.
//
// QML: SettingsSections.rows (each {index, name, title, subtitle, heading, page, icon, built}),
//      SettingsSections.pageUrl(index) (empty when the section's page is not built yet).

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <span>

namespace vt::settings {

struct SettingsSection {
    const char* name;
    const char* title;
    const char* subtitle;
    const char* heading;
    const char* page; // the page's component, "<page>.qml" in this folder
    const char* icon;
};

std::span<const SettingsSection> sections();
// The section with exactly this name (case-sensitive).
std::optional<int> sectionNamed(const QString& name);
inline constexpr int kAccount = 0;

// The pages that exist in this build; any other section shows its header and a note.
const QStringList& builtPages();

class SettingsSections : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
    Q_PROPERTY(int count READ count CONSTANT)

  public:
    using QObject::QObject;
    static QVariantList rows();
    static int count() { return static_cast<int>(sections().size()); }
    Q_INVOKABLE static QVariantMap row(int index);
    Q_INVOKABLE static QUrl pageUrl(int index);
};

} // namespace vt::settings
