/*
 * Two sources feed the page: the seat, which keeps the start-up monitor choice, and the core's
 * last "playerSettings" value, which is read afresh by the theme, zoom and switch getters. The
 * monitor list is a copy taken at construction and replaced by refresh(), and the marks are worked
 * out against that copy on each read. Setting changes are not kept here: they go out through
 * set(), and the getters follow once the core's next event is in. Until start() has run, neither
 * changes of the choice made elsewhere nor new settings are signalled.
 */
#include "features/settings/display_settings_model.h"
#include "vantrel_names.h"

#include "theme/palette.h"

#include <QVariantMap>
#include <cmath>

namespace vt::settings {
namespace {

// Goes index by index with zoomChips(), since chooseZoom() uses the chip's index here directly;
// change both lists together.
constexpr double kZooms[] = {0.85, 1.0, 1.15, 1.3, 1.5};

// Nothing to list, store or move: the seat of an env the shell did not give one.
class NoDisplays final : public DisplaySeat {
  public:
    QList<DisplayMonitor> monitors() override { return {}; }
    std::optional<QJsonObject> choice() const override { return std::nullopt; }
    std::optional<qint64> resolve(const QList<DisplayMonitor>&) const override {
        return std::nullopt;
    }
    void choose(const std::optional<DisplayMonitor>&) override {}
    // Id 0 stands for no follower, so the model's destructor skips unfollow() for it.
    int follow(std::function<void()>) override { return 0; }
    void unfollow(int) override {}
    void moveTo(const DisplayMonitor&) override {}
};

} // namespace

DisplaySeat& programDisplays() {
    return programEnv().shared.get<DisplaySeat>(
        [] { return std::unique_ptr<DisplaySeat>(std::make_unique<NoDisplays>()); });
}

DisplaySettingsModel::DisplaySettingsModel(QObject* parent)
    : DisplaySettingsModel(programEnv().core, programDisplays(), parent) {}

DisplaySettingsModel::DisplaySettingsModel(CoreLink& core, DisplaySeat& seat, QObject* parent)
    : QObject(parent), core_(core), seat_(seat), monitors_(seat.monitors()) {}

DisplaySettingsModel::~DisplaySettingsModel() {
    // The follower captures a bare this, so it has to be gone before the object is.
    if (follower_) seat_.unfollow(follower_);
}

void DisplaySettingsModel::start() {
    if (started_) return;
    started_ = true;
    follower_ = seat_.follow([this] { emit choiceChanged(); });
    // This handler is not removed in the destructor, so it tests the weak pointer before touching
    // this.
    std::weak_ptr<bool> alive = alive_;
    core_.on(names::event::playerSettings, [this, alive](const QJsonValue&) {
        if (!alive.expired()) emit settingsChanged();
    });
}

QString DisplaySettingsModel::monitorLine(const DisplayMonitor& m, int n) {
    QStringList parts{"Monitor " + QString::number(n)};
    // The frame times the scale factor gives the pixels shown: 2560 × 1440 at 1.5 reads "3840 ×
    // 2160", followed by "150% scale".
    const auto width = std::lround(m.frame.width() * m.scaleFactor);
    const auto height = std::lround(m.frame.height() * m.scaleFactor);
    parts << QString::number(width) + QString::fromUtf8(" × ") + QString::number(height);
    if (m.scaleFactor != 1.0)
        parts << QString::number(std::lround(m.scaleFactor * 100)) + "% scale";
    if (m.primary) parts << QStringLiteral("Main display");
    return parts.join(QString::fromUtf8(" · "));
}

QVariantList DisplaySettingsModel::monitorRows() const {
    QVariantList rows;
    for (int i = 0; i < monitors_.size(); ++i) {
        const DisplayMonitor& m = monitors_.at(i);
        rows << QVariantMap{
            {"title", m.name.isEmpty() ? "Monitor " + QString::number(i + 1) : m.name},
            {"subtitle", monitorLine(m, i + 1)},
            {"icon", m.primary ? "fullscreen" : "tv"}};
    }
    return rows;
}

int DisplaySettingsModel::markedIndex() const {
    const auto chosen = seat_.resolve(monitors_);
    if (!chosen) return -1;
    for (int i = 0; i < monitors_.size(); ++i)
        if (monitors_.at(i).id == *chosen) return i;
    return -1;
}

bool DisplaySettingsModel::mouseMarked() const {
    // False for a stored monitor that is not connected: then no row is marked either, and
    // missingLine() tells why.
    return !seat_.choice().has_value();
}

QString DisplaySettingsModel::missingLine() const {
    const auto choice = seat_.choice();
    if (!choice || seat_.resolve(monitors_)) return {};
    QString name = choice->value("name").toString();
    if (name.isEmpty()) name = QStringLiteral("unknown");
    return "The monitor you picked (" + name +
           ") isn't connected, so Vantrel opens where the mouse is until it's back.";
}

void DisplaySettingsModel::pick(int index) {
    // An index past the end is ignored, while any negative one clears the choice and leaves the
    // window where it is.
    if (index >= monitors_.size()) return;
    if (index < 0) {
        seat_.choose(std::nullopt);
        return;
    }
    // A copy, because choose() runs the followers and a refresh() from one of them would replace
    // monitors_ before moveTo() reads the monitor.
    const DisplayMonitor monitor = monitors_.at(index);
    seat_.choose(monitor);
    seat_.moveTo(monitor);
}

void DisplaySettingsModel::refresh() {
    monitors_ = seat_.monitors();
    emit monitorsChanged();
    // The marks and the missing line depend on the list too, but notify through this signal.
    emit choiceChanged();
}

QJsonObject DisplaySettingsModel::settings() const {
    return core_.last(names::event::playerSettings).toObject();
}

void DisplaySettingsModel::set(const char* key, const QJsonValue& value) {
    core_.send(names::cmd::player_set, {{"key", QLatin1String(key)}, {"value", value}});
}

QVariantList DisplaySettingsModel::themes() const {
    QVariantList out;
    for (const VtTheme& t : VtTheme::all())
        out << QVariantMap{
            {"id", t.id}, {"label", t.label}, {"coral", t.coral}, {"amber", t.amber}};
    return out;
}

QString DisplaySettingsModel::themeId() const {
    const QJsonValue v = settings().value("theme");
    return v.isString() ? v.toString() : QStringLiteral("dusk");
}

bool DisplaySettingsModel::trueBlack() const {
    return settings().value("trueBlack").toBool(false);
}

bool DisplaySettingsModel::matchRefreshRate() const {
    return settings().value("matchRefreshRate").toBool(false);
}

QStringList DisplaySettingsModel::zoomChips() const {
    return {"85%", "Normal (100%)", "115%", "130%", "150%"};
}

int DisplaySettingsModel::zoomIndex() const {
    const QJsonValue v = settings().value("uiZoom");
    const double zoom = v.isDouble() ? v.toDouble() : 1.0;
    // The tolerance absorbs rounding in the stored number. The steps lie at least 0.15 apart, so
    // one at most can match: 1.149 gives index 2, while 1.2 gives -1 and marks no chip.
    for (int i = 0; i < int(std::size(kZooms)); ++i)
        if (std::abs(zoom - kZooms[i]) < 0.01) return i;
    return -1;
}

void DisplaySettingsModel::chooseTheme(const QString& id) {
    set("theme", id);
}

void DisplaySettingsModel::toggleTrueBlack() {
    set("trueBlack", !trueBlack());
}

void DisplaySettingsModel::chooseZoom(int index) {
    if (index < 0 || index >= int(std::size(kZooms))) return;
    set("uiZoom", kZooms[index]);
}

void DisplaySettingsModel::toggleMatchRefreshRate() {
    set("matchRefreshRate", !matchRefreshRate());
}

} // namespace vt::settings
