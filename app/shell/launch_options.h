#pragma once
// The command-line options the interface acts on at start-up, read from the program's
// arguments. Parsing is separate from acting so the table can be tested alone.

#include <QList>
#include <QString>
#include <QStringList>

namespace vt::shell {

struct LaunchOption {
    enum Kind {
        link,
        play,
        remoteKeys,
        tab,
        games,
        retroPlay,
        retroGame,
        retroCheats,
        details,
        settings,
        remoteDialog,
        pickEpisode
    };
    Kind kind;
    QStringList values; // one value; two for details
    int delayMs = 0;    // 0: at once
};

// The options in the order they are handled. An option counts at its first occurrence and
// only when enough arguments follow it; only the first "vantrel://" argument counts.
QList<LaunchOption> launchOptions(const QStringList& arguments);

// One step of "--remote-keys": a wait in milliseconds, or a command name to run.
struct RemoteKeyStep {
    int waitMs = 0;
    QString command;
};
// The steps of a "--remote-keys" list: 8 s first; "wait:N" waits N seconds (1 when N is not a
// number); every other item runs and is followed by 1.5 s.
QList<RemoteKeyStep> remoteKeySteps(const QString& list);

} // namespace vt::shell
