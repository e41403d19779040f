#pragma once
// The kinds of cheat code each retro system's emulators take (Game Genie, Pro Action Replay,
// GameShark, ...), for the cheat editor: their names, an example, the format in words and the
// whole-code pattern; and the two routines the editor runs on a typed code: tidying it
// (cleanCheatCode) and detecting its kind (detectCheatType). The emulator works the kind out by
// itself; the kind only guides the user and decides whether a code keeps its letter case.

#include <QList>
#include <QRegularExpression>
#include <QString>

namespace vt::games {

struct CheatCodeType {
    QString name;
    QString example;
    QString format;
    QRegularExpression pattern; // "^…$", case-insensitive
    bool keepCase = false;      // CWCheat only

    // Every "+"-separated part non-empty once trimmed, and each one a whole match.
    bool matches(const QString& code) const;
};

// The system's kinds in detection order; empty for a system not in the table.
const QList<CheatCodeType>& cheatCodeTypes(const QString& system);
// Trimmed, split at newlines and "+" (with the white space around them), empty parts dropped,
// joined with "+", in capitals unless keepCase.
QString cleanCheatCode(const QString& typed, bool keepCase);
// The first of the system's kinds that the code (as given) matches; -1 for none or no code.
int detectCheatType(const QString& system, const QString& code);

} // namespace vt::games
