/*
 * Turns the program's arguments into a list of actions, each with its values and a delay, and
 * splits a remote-key list into timed steps. Nothing is run or waited for here; the caller does
 * both. A link comes first in the result, then the options in table order, whatever their order on
 * the command line.
 */
#include "shell/launch_options.h"

namespace vt::shell {
namespace {

struct OptionRow {
    const char* name;
    LaunchOption::Kind kind;
    int valueCount;
    int delayMs;
};

// In the order they are acted on, after the link.
constexpr OptionRow kOptions[] = {
    {"--play", LaunchOption::play, 1, 0},
    {"--remote-keys", LaunchOption::remoteKeys, 1, 0},
    {"--tab", LaunchOption::tab, 1, 0},
    {"--games", LaunchOption::games, 1, 0},
    {"--retro-play", LaunchOption::retroPlay, 1, 6000},
    {"--retro-game", LaunchOption::retroGame, 1, 6000},
    {"--retro-cheats", LaunchOption::retroCheats, 1, 6000},
    {"--details", LaunchOption::details, 2, 0},
    {"--settings", LaunchOption::settings, 1, 0},
    {"--remote-dialog", LaunchOption::remoteDialog, 1, 4000},
    {"--pick-episode", LaunchOption::pickEpisode, 1, 3000},
};

} // namespace

QList<LaunchOption> launchOptions(const QStringList& arguments) {
    QList<LaunchOption> out;
    for (const QString& arg : arguments) {
        if (arg.startsWith(QStringLiteral("vantrel://"))) {
            out.append({LaunchOption::link, {arg}, 2000});
            break;
        }
    }
    for (const OptionRow& row : kOptions) {
        const qsizetype at = arguments.indexOf(QString::fromLatin1(row.name));
        // The last value must still be inside the list: "--details" at index 3 takes 4 and 5, so
        // it needs at least 6 arguments. With fewer the option is dropped whole.
        if (at < 0 || at + row.valueCount >= arguments.size()) continue;
        out.append({row.kind, arguments.mid(at + 1, row.valueCount), row.delayMs});
    }
    return out;
}

QList<RemoteKeyStep> remoteKeySteps(const QString& list) {
    QList<RemoteKeyStep> steps{{8000, {}}};
    // Empty items are kept, so an empty list still gives one step with an empty command.
    // "up,wait:2" gives 8000 ms, "up", 1500 ms, 2000 ms.
    for (const QString& item : list.split(QLatin1Char(','))) {
        if (item.startsWith(QStringLiteral("wait:"))) {
            bool ok = false;
            const double seconds = item.mid(5).toDouble(&ok);
            steps.append(RemoteKeyStep{static_cast<int>((ok ? seconds : 1.0) * 1000), {}});
            continue;
        }
        steps.append(RemoteKeyStep{0, item});
        steps.append(RemoteKeyStep{1500, {}});
    }
    return steps;
}

} // namespace vt::shell
