/*
 * Turns the shared store state into the maps the Stores page draws, and turns button presses into
 * core commands or navigation. Reads go to store_ afresh each time, and its changed signal is
 * passed on so that QML reads the properties again. The kCardButtons table joins both directions:
 * cardButtons() picks the rows that fit a store, and act() finds the pressed row by its key and
 * calls its method.
 */
#include "features/pcgames/pc_stores_model.h"

#include "controls/pick_folder.h"
#include "features/pcgames/pc_games_store.h"
#include "features/pcgames/pc_stores_routes.h"
#include "vantrel_names.h"

namespace vt::pcgames {

// The picker captures this before the object is fully built, which works because it is only stored
// here and first runs from pickFolder().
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
    return QString::fromLatin1(storeLook(store).colour);
}

QString PcStoresModel::note(const QString& store) {
    return QString::fromUtf8(storeLook(store).note);
}

namespace {

// A card's buttons: Sign in while signed out; Refresh (or "Refreshing…") and Sign out while
// signed in. Each in its place, so that the button the focus is on turns into the next one.
struct CardButton {
    const char* key;
    const char* title;
    const char* icon;
    bool primary;
    const char* name; // the object name's start, the store id follows
    // The method a press calls; cardButton() also compares it to tell which row is the refresh
    // one.
    void (PcStoresModel::*act)(const QString& store);
};
// cardButtons() picks these rows by index, so their order must stay: sign in, refresh, sign out.
constexpr CardButton kCardButtons[] = {
    {"signIn", "Sign in", "login", true, "storeSignIn_", &PcStoresModel::signIn},
    {"refresh", "Refresh", "refresh", false, "storeRefresh_", &PcStoresModel::refresh},
    {"logout", "Sign out", "logout", false, "storeSignOut_", &PcStoresModel::logout},
};

QVariantMap cardButton(const CardButton& b, const PcStore& s) {
    // Only the title changes while refreshing; the key and object name stay, so the button remains
    // the same one to QML and a press still reaches refresh().
    const bool busy = b.act == &PcStoresModel::refresh && s.refreshing;
    return {{"key", QLatin1String(b.key)},
            {"title", busy ? QStringLiteral("Refreshing…") : QString::fromUtf8(b.title)},
            {"icon", QLatin1String(b.icon)},
            {"primary", b.primary},
            {"name", QLatin1String(b.name) + s.id}};
}

QVariantList cardButtons(const PcStore& s) {
    if (!s.signedIn) return {cardButton(kCardButtons[0], s)};
    return {cardButton(kCardButtons[1], s), cardButton(kCardButtons[2], s)};
}

} // namespace

// An unknown key matches no row and does nothing.
void PcStoresModel::act(const QString& store, const QString& key) {
    for (const CardButton& b : kCardButtons)
        if (key == QLatin1String(b.key)) return (this->*b.act)(store);
}

QVariantList PcStoresModel::stores() const {
    QVariantList out;
    for (const PcStore& s : store_.data()->stores()) {
        QString status = QStringLiteral("Not signed in");
        if (s.signedIn)
            status = s.user.isEmpty() ? QStringLiteral("Signed in")
                                      : QStringLiteral("Signed in as ") + s.user;
        // A null error is passed on as null; any other goes through plainError() first.
        out.append(QVariantMap{{"id", s.id},
                               {"name", s.name},
                               {"dot", dotColour(s.id)},
                               {"signedIn", s.signedIn},
                               {"status", status},
                               {"note", note(s.id)},
                               {"error", s.error.isNull() ? s.error : plainError(s.error)},
                               {"refreshing", s.refreshing},
                               {"buttons", cardButtons(s)}});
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

// Steam is handed to QML by signal and pushes no route.
void PcStoresModel::signIn(const QString& store) {
    if (store == QLatin1String("steam")) return emit steamRequested();
    env_.nav.push(new PcLoginRoute(store));
}

// The state is looked up at the press, so a second press does nothing once the state shows the
// store refreshing. An id not in the list is still sent.
void PcStoresModel::refresh(const QString& store) {
    for (const PcStore& s : store_.data()->stores())
        if (s.id == store && s.refreshing) return;
    env_.core.send(names::cmd::pcgames_refresh, {{"store", store}});
}

void PcStoresModel::logout(const QString& store) {
    env_.core.send(names::cmd::pcgames_logout, {{"store", store}});
}

// The picker may answer after the model is gone, hence the weak pointer. A cancelled pick sends
// nothing, and installDir() changes only when the store's state does.
void PcStoresModel::pickFolder() {
    std::weak_ptr<bool> alive = alive_;
    picker_(installDir(), [this, alive](std::optional<QString> folder) {
        if (alive.expired() || !folder) return;
        env_.core.send(names::cmd::pcgames_setInstallDir, {{"path", *folder}});
    });
}

} // namespace vt::pcgames
