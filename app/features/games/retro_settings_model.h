#pragma once
// RetroSettingsModel: the retro settings screen. From the route (page index, optional system)
// and the settings state it resolves the page ("controls" … "updates", "sys:<id>",
// "adv:<section>"), lists the rail (Basic, the library's systems, the Advanced sections) and
// fills the page's rows (the shared SettingRows, drawn by SettingRowList) from the pages' tables.
// Every change goes through RetroSettings.
//
// QML: RetroSettingsModel { pageIndex; system } then rail, page, list (the rows), open(key),
// backToBasic(); confirmRequested(name) asks the view for the confirmation.

#include "controls/setting_rows.h"
#include "features/games/retro_settings.h"
#include "frame/feature_env.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <vector>

namespace vt::games {

class RetroSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int pageIndex READ pageIndex WRITE setPageIndex NOTIFY changed)
    Q_PROPERTY(QString system READ systemId WRITE setSystemId NOTIFY changed)
    Q_PROPERTY(QString page READ page NOTIFY changed)
    Q_PROPERTY(QVariantList rail READ rail NOTIFY changed)
    Q_PROPERTY(vt::controls::SettingRows* list READ list CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY changed)

  public:
    explicit RetroSettingsModel(QObject* parent = nullptr);
    explicit RetroSettingsModel(FeatureEnv& env, QObject* parent = nullptr);
    ~RetroSettingsModel() override;

    int pageIndex() const { return pageIndex_; }
    void setPageIndex(int index);
    QString systemId() const { return system_; }
    void setSystemId(const QString& id);
    // The resolved page key.
    QString page() const;
    QVariantList rail() const;
    controls::SettingRows* list() { return &rows_; }
    QVariantList rows() const { return rows_.rows(); }
    QString message() const { return message_; }

    Q_INVOKABLE void open(const QString& key);
    void activate(int id) { rows_.activate(id); }
    void pick(int id, int option) { rows_.pick(id, option); }
    // The confirmed "Back to Basic": one removal per override the page was built with.
    Q_INVOKABLE void backToBasic();

    // The advanced rows grouped by section, sections in the order they first appear.
    static QList<std::pair<QString, QJsonArray>> sections(const QJsonArray& advanced);

  signals:
    void changed();
    void confirmRequested(const QString& name);
    // "Set up by hand": the controller set-up dialog.
    void setupRequested();
    // A system's "Emulator options": the emulator options route for it.
    void optionsRequested(const QString& system, const QString& name);

  private:
    void rebuild();
    void header(const QString& title, const QString& subtitle, const QString& icon,
                const QString& system = {});
    // A switch of the global map: on when the key holds "true" (`absent` when it is missing);
    // a change sets "true" or "false".
    void flag(const char* label, const char* help, const char* icon, const char* key,
              const char* absent);

    void controlsPage();
    void picturePage();
    void responsePage();
    void rewindPage();
    void cheatsPage();
    void updatesPage();
    void systemPage(const QString& id, const QString& name);
    void advancedPage(const QString& section, const QJsonArray& rows);

    FeatureEnv& env_;
    RetroSettings& settings_;
    int pageIndex_ = 0;
    QString system_;
    QString key_; // as chosen, unresolved
    bool chosen_ = false;
    QString message_;
    controls::SettingRows rows_;
    QString confirmSystem_;
    QStringList confirmKeys_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::games
