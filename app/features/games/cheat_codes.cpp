/*
 * Keeps a table of code patterns for each system and checks typed codes against it. The table is
 * built on the first lookup and then shared, and callers get references into it. Detection walks a
 * system's list from the front and stops at the first match, so the order of a list decides the
 * result where patterns overlap. Matching splits at "+" alone, so text with several lines has to
 * pass through cleanCheatCode before its codes can match.
 */
#include "features/games/cheat_codes.h"

#include <QHash>
#include <QStringList>

namespace vt::games {

namespace {

// Puts "^" and "$" around the pattern so that a part must match as a whole. A pattern with a
// top-level "|" therefore needs its own brackets, or each anchor would hold for one alternative
// only. The values in the braces follow the field order of CheatCodeType.
CheatCodeType kind(const char* name, const char* example, const char* format, const char* pattern,
                   bool keepCase = false) {
    return {
        QString::fromUtf8(name), QString::fromUtf8(example), QString::fromUtf8(format),
        QRegularExpression(QStringLiteral("^") + QString::fromUtf8(pattern) + QStringLiteral("$"),
                           QRegularExpression::CaseInsensitiveOption),
        keepCase};
}

// A kind's position in its list is the number detectCheatType returns and the editor stores, so
// reordering a list changes both detection and the default kind.
QHash<QString, QList<CheatCodeType>> makeTable() {
    const CheatCodeType genesisGameGenie =
        kind("Game Genie", "RFAA-A6VR", "XXXX-XXXX", "[A-Z0-9]{4}-[A-Z0-9]{4}");
    const CheatCodeType genesisPar =
        kind("Pro Action Replay", "FFA0E2:0063", "AAAAAA:VVVV", "[0-9A-F]{6}:[0-9A-F]{4}");
    // The third group is optional: 00A-C6E matches as well as 00A-C6E-E6E.
    const CheatCodeType smsGameGenie =
        kind("Game Genie", "00A-C6E-E6E", "XXX-XXX-XXX", "[0-9A-F]{3}-[0-9A-F]{3}(-[0-9A-F]{3})?");
    const CheatCodeType smsPar =
        kind("Pro Action Replay", "00C0A1:09", "00AAAA:VV", "00[0-9A-F]{4}:[0-9A-F]{2}");
    const CheatCodeType gbGameGenie = kind("Game Genie", "00A-17B-C49", "XXX-XXX or XXX-XXX-XXX",
                                           "[0-9A-F]{3}-[0-9A-F]{3}(-[0-9A-F]{3})?");
    const CheatCodeType gbShark = kind("GameShark", "010FF0C0", "8 hex digits", "[0-9A-F]{8}");
    const CheatCodeType gameShark8x4 =
        kind("GameShark", "80069F3C 270F", "AAAAAAAA VVVV", "[0-9A-F]{8} ?[0-9A-F]{4}");
    const CheatCodeType addressValue =
        kind("Address:value", "1F0010:09", "address:value, in hex", "[0-9A-F]+:[0-9A-F]+");
    QHash<QString, QList<CheatCodeType>> t;
    // The first two kinds overlap, since A and E are both Game Genie letters and hex digits:
    // AAAAEEEE fits both and is detected as Game Genie, the earlier one. Seven letters fit
    // neither, as the last two come only as a pair.
    t["nes"] = {kind("Game Genie", "SXIOPO", "6 or 8 letters",
                     "[APZLGITYEOXUKSVN]{6}([APZLGITYEOXUKSVN]{2})?"),
                kind("Pro Action Replay", "0075FF09", "8 hex digits", "[0-9A-F]{8}"),
                kind("Raw", "0075:09", "AAAA:VV or AAAA?CC:VV",
                     "[0-9A-F]{4}(\\?[0-9A-F]{2})?:[0-9A-F]{2}")};
    t["snes"] = {kind("Game Genie", "C2AB-5D0F", "XXXX-XXXX", "[0-9A-F]{4}-[0-9A-F]{4}"),
                 kind("Pro Action Replay", "7E0DBE09", "8 hex digits", "[0-9A-F]{8}"),
                 kind("Raw", "7E0DBE:09", "AAAAAA:VV", "[0-9A-F]{6}:[0-9A-F]{2}")};
    for (const char* s : {"genesis", "segacd", "32x"})
        t[s] = {genesisGameGenie, genesisPar};
    for (const char* s : {"sms", "gg"})
        t[s] = {smsGameGenie, smsPar};
    for (const char* s : {"gb", "gbc"})
        t[s] = {gbGameGenie, gbShark};
    const CheatCodeType gba8x8 =
        kind("GameShark", "1F21F8E7 3D2ABA4C", "XXXXXXXX YYYYYYYY", "[0-9A-F]{8} ?[0-9A-F]{8}");
    // A copy with the same pattern under another name. Detection stops at GameShark before it, so
    // this kind is chosen only by the user.
    CheatCodeType gbaReplay = gba8x8;
    gbaReplay.name = QStringLiteral("Action Replay");
    t["gba"] = {gba8x8, gbaReplay,
                kind("CodeBreaker", "82025838 0064", "XXXXXXXX YYYY", "[0-9A-F]{8} ?[0-9A-F]{4}")};
    t["n64"] = {kind("GameShark", "8033B21E 0008", "AAAAAAAA VVVV", "[0-9A-F]{8} ?[0-9A-F]{4}")};
    t["psx"] = {gameShark8x4};
    // keepCase is set because capitals would turn the "0x" prefixes into "0X". The spaces in this
    // pattern are required, unlike the optional ones above.
    t["psp"] = {kind("CWCheat", "_L 0x20012345 0x000003E7", "_L 0xAAAAAAAA 0xVVVVVVVV",
                     "_L 0x[0-9A-F]{8} 0x[0-9A-F]{8}", true)};
    t["nds"] = {kind("Action Replay", "02123456 000003E7", "XXXXXXXX YYYYYYYY",
                     "[0-9A-F]{8} ?[0-9A-F]{8}")};
    // Five digits match neither alternative. The outer brackets keep both anchors on each of the
    // two.
    t["atari2600"] = {
        kind("Stella code", "F0A2EA", "4, 6 or 7 hex digits", "([0-9A-F]{4}|[0-9A-F]{6,7})")};
    for (const char* s : {"vb", "lynx", "pce", "ngp", "wswan"})
        t[s] = {addressValue};
    return t;
}

} // namespace

// The split keeps empty parts, so an empty code, "A+" and "A++B" all fail. All the parts must be
// of this one kind; a mix of two kinds fails too.
bool CheatCodeType::matches(const QString& code) const {
    const QStringList parts = code.split(QLatin1Char('+'));
    for (const QString& part : parts) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty() || !pattern.match(trimmed).hasMatch()) return false;
    }
    return true;
}

// Both statics live until the program ends, so the returned reference stays valid; the empty list
// exists so that an unknown system does not return a reference to a temporary.
const QList<CheatCodeType>& cheatCodeTypes(const QString& system) {
    static const QHash<QString, QList<CheatCodeType>> table = makeTable();
    static const QList<CheatCodeType> none;
    const auto it = table.constFind(system);
    return it == table.constEnd() ? none : *it;
}

QString cleanCheatCode(const QString& typed, bool keepCase) {
    // White space around a separator goes with it, but spaces inside a code stay: "80069f3c 270f
    // \n+ 8006aaaa 0001" becomes "80069F3C 270F+8006AAAA 0001". Text of separators alone comes out
    // empty.
    static const QRegularExpression separator(QStringLiteral("\\s*[\\n+]\\s*"));
    QStringList parts = typed.trimmed().split(separator, Qt::SkipEmptyParts);
    const QString joined = parts.join(QLatin1Char('+'));
    return keepCase ? joined : joined.toUpper();
}

// The result is an index into cheatCodeTypes(system): for "nes", "0075:09" fails the first two
// patterns and gives 2.
int detectCheatType(const QString& system, const QString& code) {
    if (code.isEmpty()) return -1;
    const QList<CheatCodeType>& kinds = cheatCodeTypes(system);
    for (qsizetype i = 0; i < kinds.size(); ++i)
        if (kinds[i].matches(code)) return int(i);
    return -1;
}

} // namespace vt::games
