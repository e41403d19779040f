/*
 * Turns the player settings into chips, a selected index and a note, and a chosen chip back into
 * settings for the core. The chip order is a contract between three methods: chips() builds it,
 * selected() maps the stored id to an index and choose() maps an index to an id, so they have to
 * change together. choose() alters nothing here; it only sends, and the panel moves when the new
 * settings arrive through setSettings().
 */
#include "features/external/external_panel_model.h"

#include "controls/system_dialog.h"
#include "features/external/external_players.h"
#include "vantrel_names.h"

#include <QJsonArray>

namespace vt::external {

ExternalPanelModel::ExternalPanelModel(QObject* parent)
    : ExternalPanelModel(
          programEnv(),
          [this](Picked done) {
              controls::openSystemDialog(this, "FileDialog",
                                         {{"title", QStringLiteral("Player program")}},
                                         "selectedFile", std::move(done));
          },
          parent) {}

// The environment is kept by reference and must outlive the model. Without a pick function the
// last chip does nothing.
ExternalPanelModel::ExternalPanelModel(FeatureEnv& env, PickProgram pick, QObject* parent)
    : QObject(parent), env_(env), pick_(std::move(pick)) {}

void ExternalPanelModel::start() {
    if (started_) return;
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    // Settings announced before the panel existed are taken from the last event, so it needn't
    // wait for the next change.
    const QJsonValue last = env_.core.last(names::event::playerSettings);
    if (last.isObject()) setSettings(last.toObject());
    env_.core.on(names::event::playerSettings, [this, alive](const QJsonValue& v) {
        if (!alive.expired() && v.isObject()) setSettings(v.toObject());
    });
    env_.core.call(names::cmd::external_players, {},
                   [this, alive](tl::expected<QJsonValue, QString> reply) {
                       if (alive.expired()) return;
                       // The custom path is left empty on purpose: chips() adds that program
                       // itself from the current settings, and passing it here would list it
                       // twice.
                       players_ = playerList(reply, QString());
                       emit changed();
                   });
}

void ExternalPanelModel::setSettings(const QJsonObject& settings) {
    if (settings == settings_) return;
    settings_ = settings;
    emit changed();
}

QString ExternalPanelModel::current() const {
    return settings_.value("externalPlayer").toString();
}

QString ExternalPanelModel::path() const {
    return settings_.value("externalPlayerPath").toString();
}

// With VLC and mpv detected and the path "/opt/foo" this gives Vantrel, VLC, mpv, foo, "Change
// program…": five chips, custom at index 3.
QStringList ExternalPanelModel::chips() const {
    QStringList out{QStringLiteral("Vantrel")};
    for (const QVariant& p : players_)
        out << p.toMap().value("name").toString();
    if (hasCustom()) out << externalName(QStringLiteral("custom"), path());
    out << (hasCustom() ? QString::fromUtf8("Change program…")
                        : QString::fromUtf8("Other program…"));
    return out;
}

int ExternalPanelModel::selected() const {
    const QString id = current();
    if (id.isEmpty()) return 0;
    // Index 0 is Vantrel, so player i sits at chip i + 1 and the custom program right after the
    // last player.
    for (int i = 0; i < players_.size(); ++i)
        if (players_[i].toMap().value("id").toString() == id) return i + 1;
    if (id == QLatin1String("custom") && hasCustom()) return int(players_.size()) + 1;
    return -1;
}

QString ExternalPanelModel::note() const {
    const QString id = current();
    if (id.isEmpty())
        return QString::fromUtf8("Vantrel's own player. In the player, Open in… (O) sends one "
                                 "video to another player.");
    // An id that isn't among the detected players, such as "custom", falls through to the last
    // text.
    for (const QVariant& p : players_) {
        const QVariantMap player = p.toMap();
        if (player.value("id").toString() == id && player.value("tracks").toBool())
            return QStringLiteral("Progress, Trakt and Discord keep working: Vantrel reads where "
                                  "you are while it plays.");
    }
    return QStringLiteral("This player doesn't report back where you are, so mark episodes "
                          "watched when you're done.");
}

void ExternalPanelModel::choose(int index) {
    const int count = int(chips().size());
    if (index < 0 || index >= count) return;
    auto set = [this](const char* key, const QString& value) {
        env_.core.send(names::cmd::player_set, {{"key", key}, {"value", value}});
    };
    // Tested first because the last chip's index moves with the number of players and the custom
    // chip.
    if (index == count - 1) {
        if (!pick_) return;
        std::weak_ptr<bool> alive = alive_;
        pick_([this, alive, set](std::optional<QString> file) {
            // A cancelled dialog changes nothing. The path goes out before the choice, so "custom"
            // is never selected ahead of its program.
            if (alive.expired() || !file || file->isEmpty()) return;
            set("externalPlayerPath", *file);
            set("externalPlayer", QStringLiteral("custom"));
        });
        return;
    }
    if (index == 0) return set("externalPlayer", QString(""));
    if (index <= players_.size())
        return set("externalPlayer", players_[index - 1].toMap().value("id").toString());
    set("externalPlayer", QStringLiteral("custom"));
}

} // namespace vt::external
