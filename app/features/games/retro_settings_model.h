#pragma once
// RetroSettingsModel: the retro settings screen. From the route (page index, optional system)
// and the settings state it resolves the page ("controls" … "updates", "sys:<id>",
// "adv:<section>"), lists the rail (Basic, the library's systems, the Advanced sections) and
// describes the page as rows that the view draws by type: "header", "group" (a title and a
// footnote over the rows that follow), "toggle", "select", "choice", "info", "notice", "row",
// "update" and "progress". Actionable rows carry an "id" for activate(id) and, for a select,
// pick(id, option index). Every change goes through RetroSettings.
//
// QML: RetroSettingsModel { pageIndex; system } then rail, page, rows, open(key), activate(id),
// pick(id, index), backToBasic(); confirmRequested(name) asks the view for the confirmation.

#include "feature_env.h"
#include "retro_settings.h"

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
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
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
    QVariantList rows() const { return rows_; }
    QString message() const { return message_; }

    Q_INVOKABLE void open(const QString& key);
    Q_INVOKABLE void activate(int id);
    Q_INVOKABLE void pick(int id, int option);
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
    struct Option {
        SettingValue id;
        QString name;
        QString about;
    };
    struct Action {
        std::function<void()> activate;
        std::vector<Option> options;
        SettingValue current;
        std::function<void(const SettingValue&)> change;
    };

    void rebuild();
    void header(const QString& title, const QString& subtitle, const QString& icon,
                const QString& system = {});
    void group(const QString& title, const QString& footnote = {});
    void toggle(const QString& label, const QString& help, const QString& icon, bool on,
                std::function<void(bool)> change);
    void select(const QString& label, const QString& help, const QString& icon,
                std::vector<Option> options, const SettingValue& current,
                std::function<void(const SettingValue&)> change);
    void info(const QString& label, const QString& value, const QString& icon);
    void row(const QString& type, QVariantMap fields, std::function<void()> activate = {});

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
    QVariantList rows_;
    std::vector<Action> actions_;
    QString confirmSystem_;
    QStringList confirmKeys_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::games
