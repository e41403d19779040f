/*
 * Describes the connected screens and remembers which one the window should open on.
 * StartupMonitor keeps the choice as the JSON object that goes into the file, not as a Monitor,
 * because the display may be absent; resolve() matches it against a list of monitors when asked.
 * load() has to run before set() for a choice to reach the disk. Followers are called in set()
 * itself, and only the write goes to another thread.
 */
#include "shell/monitors.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QSaveFile>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace vt::shell {

qint64 monitorId(const QString& name, const QString& serial) {
    quint32 hash = 2166136261u;
    // The separator keeps name and serial apart: "ab" with "c" and "a" with "bc" hash different
    // bytes.
    for (char c : (name + QLatin1Char('|') + serial).toUtf8()) {
        hash ^= static_cast<quint8>(c);
        hash *= 16777619u;
    }
    // Dropping the top bit leaves 0 to 2147483647, which a JSON number holds exactly; resolve()
    // compares ids as doubles.
    return hash & 0x7fffffff;
}

Monitor monitorOf(QScreen* screen) {
    Monitor m;
    m.name = screen->name().trimmed();
    m.id = monitorId(m.name, screen->serialNumber());
    m.frame = screen->geometry();
    m.workArea = screen->availableGeometry();
    m.scaleFactor = screen->devicePixelRatio();
    m.primary = screen == QGuiApplication::primaryScreen();
    return m;
}

QList<Monitor> allMonitors() {
    QList<Monitor> out;
    for (QScreen* screen : QGuiApplication::screens())
        out << monitorOf(screen);
    // Stable, so displays with the same top left corner, such as mirrored ones, keep the order Qt
    // lists them in.
    std::stable_sort(out.begin(), out.end(), [](const Monitor& a, const Monitor& b) {
        if (a.frame.left() != b.frame.left()) return a.frame.left() < b.frame.left();
        return a.frame.top() < b.frame.top();
    });
    return out;
}

QRect placeOn(const Monitor& monitor) {
    const QRectF& w = monitor.workArea;
    // A work area of 1920x1040 at 0,0 gives 1440x860 at 240,90; one of 1280x720 is filled
    // completely.
    const double width = std::min(1440.0, w.width());
    const double height = std::min(860.0, w.height());
    const double left = w.left() + (w.width() - width) / 2;
    const double top = w.top() + (w.height() - height) / 2;
    return QRectF(left, top, width, height).toRect();
}

void StartupMonitor::load(const QString& dataDir) {
    file_ = dataDir + QStringLiteral("/window.json");
    choice_.reset();
    QFile file(file_);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    const QJsonValue monitor = doc.object().value(QStringLiteral("monitor"));
    // A cleared choice is stored as null, which is no object and so reads back as no choice.
    if (doc.isObject() && monitor.isObject()) choice_ = monitor.toObject();
}

void StartupMonitor::set(const std::optional<Monitor>& monitor) {
    if (monitor)
        choice_ = QJsonObject{{"id", monitor->id},
                              {"name", monitor->name},
                              {"x", monitor->frame.left()},
                              {"y", monitor->frame.top()}};
    else
        choice_.reset();
    // A follower may unfollow while it runs.
    const auto followers = followers_;
    // Walking the copy keeps the loop valid when a follower changes the map, and the lookup skips
    // one that an earlier follower removed. A follower added meanwhile is first called at the next
    // set().
    for (const auto& [id, changed] : followers)
        if (followers_.count(id)) changed();
    if (file_.isEmpty()) return;
    const QByteArray text =
        QJsonDocument(QJsonObject{{"monitor", choice_ ? QJsonValue(*choice_) : QJsonValue()}})
            .toJson();
    // A failed write is of no consequence: the window then opens centred next time.
    (void)QtConcurrent::run([path = file_, text] {
        // The old file is replaced only by commit(), so a write that fails halfway leaves it
        // whole. Path and text are copies: the task never touches this object.
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly) && out.write(text) == text.size()) out.commit();
    });
}

int StartupMonitor::follow(std::function<void()> changed) {
    const int id = nextFollower_++;
    followers_.emplace(id, std::move(changed));
    return id;
}

std::optional<Monitor> StartupMonitor::resolve(const QList<Monitor>& monitors) const {
    if (!choice_) return std::nullopt;
    const QJsonValue id = choice_->value("id");
    for (const Monitor& m : monitors)
        if (id.isDouble() && static_cast<double>(m.id) == id.toDouble()) return m;
    const QString name = choice_->value("name").toString();
    std::optional<Monitor> byName;
    int named = 0;
    for (const Monitor& m : monitors)
        if (!m.name.isEmpty() && m.name == name) ++named, byName = m;
    // Two displays of the same name can't be told apart by it, so the position decides between
    // them.
    if (named == 1) return byName;
    const QJsonValue x = choice_->value("x"), y = choice_->value("y");
    for (const Monitor& m : monitors)
        if (x.isDouble() && y.isDouble() && m.frame.left() == x.toDouble() &&
            m.frame.top() == y.toDouble())
            return m;
    return std::nullopt;
}

} // namespace vt::shell
