#include "pc_stores_model.h"

#include "pc_games_store.h"
#include "pc_stores_routes.h"
#include "pick_folder.h"

namespace vt::pcgames {

PcStoresModel::PcStoresModel(QObject* parent)
    : PcStoresModel(
          programEnv(),
          [this](const QString& current, std::function<void(std::optional<QString>)> done) {
              controls::pickFolder(
                  this, {"Install folder", "Install games here", current, "installFolderPicker"},
                  std::move(done));
          },
          parent) {}

PcStoresModel::PcStoresModel(FeatureEnv& env, Picker picker, QObject* parent)
    : QObject(parent), env_(env), store_(PcGamesStore::of(env)), picker_(std::move(picker)) {
    connect(&store_, &PcGamesStore::changed, this, &PcStoresModel::changed);
}

QString PcStoresModel::dotColour(const QString& store) {
    if (store == QLatin1String("epic")) return QStringLiteral("#2A2A2A");
    if (store == QLatin1String("gog")) return QStringLiteral("#86328A");
    if (store == QLatin1String("amazon")) return QStringLiteral("#FF9900");
    if (store == QLatin1String("steam")) return QStringLiteral("#1B2838");
    return QStringLiteral("#9E9E9E");
}

QString PcStoresModel::note(const QString& store) {
    if (store == QLatin1String("epic"))
        return QStringLiteral("Signs in on Epic's own page, through the tool legendary.");
    if (store == QLatin1String("gog"))
        return QStringLiteral("Signs in on GOG's own page, through the tool gogdl.");
    if (store == QLatin1String("amazon"))
        return QStringLiteral("Signs in on Amazon's own page, through the tool nile.");
    if (store == QLatin1String("steam"))
        return QStringLiteral(
            "Signs in to Steam directly, through the tool aurelia; the Steam app isn't needed.");
    return {};
}

QVariantList PcStoresModel::stores() const {
    QVariantList out;
    for (const PcStore& s : store_.data()->stores()) {
        QString status = QStringLiteral("Not signed in");
        if (s.signedIn)
            status = s.user.isEmpty() ? QStringLiteral("Signed in")
                                      : QStringLiteral("Signed in as ") + s.user;
        out.append(QVariantMap{{"id", s.id},
                               {"name", s.name},
                               {"dot", dotColour(s.id)},
                               {"signedIn", s.signedIn},
                               {"status", status},
                               {"note", note(s.id)},
                               {"error", s.error},
                               {"refreshing", s.refreshing}});
    }
    return out;
}

QString PcStoresModel::installDir() const {
    return store_.data()->installDir();
}

QString PcStoresModel::toolLine() const {
    const QString tool = store_.data()->toolDownloading();
    if (tool.isEmpty()) return {};
    return QStringLiteral("Getting ") + tool + QStringLiteral(", the tool this store needs…");
}

void PcStoresModel::signIn(const QString& store) {
    if (store == QLatin1String("steam")) return emit steamRequested();
    env_.nav.push(new PcLoginRoute(store));
}

void PcStoresModel::refresh(const QString& store) {
    for (const PcStore& s : store_.data()->stores())
        if (s.id == store && s.refreshing) return;
    env_.core.send(QStringLiteral("pcgames.refresh"), {{"store", store}});
}

void PcStoresModel::logout(const QString& store) {
    env_.core.send(QStringLiteral("pcgames.logout"), {{"store", store}});
}

void PcStoresModel::pickFolder() {
    std::weak_ptr<bool> alive = alive_;
    picker_(installDir(), [this, alive](std::optional<QString> folder) {
        if (alive.expired() || !folder) return;
        env_.core.send(QStringLiteral("pcgames.setInstallDir"), {{"path", *folder}});
    });
}

} // namespace vt::pcgames
