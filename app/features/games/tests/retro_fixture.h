#pragma once
// Retro states for the tests: games made from a few fields, and the state around them.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace vt::games::test {

inline QJsonObject game(const QString& id, const QString& title, const QString& system,
                        const QString& systemName, QJsonObject extra = {}) {
    QJsonObject g{{"id", id}, {"title", title}, {"system", system}, {"systemName", systemName}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        g.insert(it.key(), it.value());
    return g;
}

inline QJsonObject state(const QJsonArray& games, QJsonObject extra = {}) {
    QJsonObject s{{"installed", true},
                  {"folders", QJsonArray{"/roms"}},
                  {"scanning", false},
                  {"games", games}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s.insert(it.key(), it.value());
    return s;
}

// n games of one system, titled "<prefix> 01".. in title order.
inline QJsonArray systemGames(const QString& system, const QString& name, int n,
                              const QString& prefix) {
    QJsonArray out;
    for (int i = 1; i <= n; ++i)
        out.append(game(system + QString::number(i),
                        prefix + QStringLiteral(" %1").arg(i, 2, 10, QLatin1Char('0')), system,
                        name));
    return out;
}

} // namespace vt::games::test
