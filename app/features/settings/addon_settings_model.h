#pragma once
// AddonSettingsModel: the Add-ons page. The list is the core's "addons" state as it stands
// (changed only by the next event); installs from a typed manifest link; the move, switch and
// remove buttons only send their commands. Manifests the core did not send are asked for
// once per url while the model lives, all at the same time.

#include "frame/feature_env.h"
#include "lists/keyed_list.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vt::settings {

class AddonSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString link READ link WRITE setLink NOTIFY linkChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString installLabel READ installLabel NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(bool messageIsError READ messageIsError NOTIFY stateChanged)
    Q_PROPERTY(QString syncNote READ syncNote NOTIFY accountChanged)
    // Each row: {url, name, version, line, logo, streamsEnabled, first, companionTitle,
    // companionSubtitle}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString installedTitle READ installedTitle NOTIFY rowsChanged)
    // The rows keyed by url, so the views keep the delegates (and the focus) of what stayed.
    Q_PROPERTY(vt::lists::KeyedList* items READ items CONSTANT)

  public:
    static constexpr auto kAccountDomain = "plenwick.app";

    explicit AddonSettingsModel(QObject* parent = nullptr);
    AddonSettingsModel(CoreLink& core, QObject* parent = nullptr);

    QString link() const { return link_; }
    void setLink(const QString& link);
    bool busy() const { return busy_; }
    QString installLabel() const;
    QString message() const { return message_; }
    bool messageIsError() const { return messageIsError_; }
    QString syncNote() const;
    QVariantList rows() const;
    QString installedTitle() const;
    lists::KeyedList* items() { return &items_; }

    // Follows the "addons", "plenwick" and "stremio" states and fetches missing manifests.
    Q_INVOKABLE void start();
    Q_INVOKABLE void install();
    Q_INVOKABLE void moveUp(const QString& url);
    Q_INVOKABLE void toggleStreams(const QString& url);
    Q_INVOKABLE void remove(const QString& url);

  signals:
    void linkChanged();
    void stateChanged();
    void accountChanged();
    void rowsChanged();

  private:
    void setAddons(const QJsonValue& value);
    void fetchMissing();
    void refresh();

    CoreLink& core_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool started_ = false;
    QList<QJsonObject> addons_;           // the last "addons" list, readable items only
    QHash<QString, QJsonObject> fetched_; // an empty object: asked, no answer (yet)
    QString link_;
    bool busy_ = false;
    QString message_;
    bool messageIsError_ = false;
    lists::KeyedList items_;
};

} // namespace vt::settings
