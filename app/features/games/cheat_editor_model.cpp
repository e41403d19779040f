/*
 * Holds the editor's input and derives its texts, its verdict and its answer from it. The setters
 * ignore an unchanged value, store a new one and then signal; the getters work everything out
 * again from the stored fields. What ties them together is kind_, which must be an index into the
 * current system's kinds or -1, since several getters index with it unchecked beyond its sign. The
 * verdict only warns: whether there is an answer depends on the tidied code not being empty.
 */
#include "features/games/cheat_editor_model.h"

#include "features/games/cheat_codes.h"

namespace vt::games {

void CheatEditorModel::setSystem(const QString& id) {
    if (id == system_) return;
    system_ = id;
    // The kind is chosen again before any signal, because a listener may read the texts at once:
    // index 2 from "nes" would lie past the end of the two kinds of "genesis". This replaces a
    // kind the user had picked.
    chooseKind();
    emit purposeChanged();
    emit kindChanged();
    emit checkChanged();
}

void CheatEditorModel::setEmulator(const QString& name) {
    if (name == emulator_) return;
    emulator_ = name;
    emit purposeChanged();
}

void CheatEditorModel::setEditing(bool on) {
    if (on == editing_) return;
    editing_ = on;
    emit purposeChanged();
}

void CheatEditorModel::setDesc(const QString& text) {
    if (text == desc_) return;
    desc_ = text;
    emit entryChanged();
}

void CheatEditorModel::setCode(const QString& text) {
    // The first call goes through even with an empty text, so a new cheat opened with "" uses up
    // the one detection here. If the system is set after the code, setSystem detects again from
    // the stored code.
    if (text == code_ && codeGiven_) return;
    code_ = text;
    if (!codeGiven_) {
        codeGiven_ = true; // typing later never changes the kind
        chooseKind();
        emit kindChanged();
    }
    emit entryChanged();
    emit checkChanged();
}

void CheatEditorModel::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    emit entryChanged();
}

// For "nes", "0075:09" gives 2 and an unrecognised "HELLO" falls back to 0; a system without kinds
// gives -1.
void CheatEditorModel::chooseKind() {
    const int detected = detectCheatType(system_, code_);
    kind_ = detected >= 0 ? detected : (cheatCodeTypes(system_).isEmpty() ? -1 : 0);
}

// Same order as the table, so a name's position here is the index setKind takes.
QStringList CheatEditorModel::kinds() const {
    QStringList out;
    for (const CheatCodeType& k : cheatCodeTypes(system_))
        out << k.name;
    return out;
}

void CheatEditorModel::setKind(int index) {
    // With no kinds the size is 0 and every index is refused, so kind_ stays -1.
    if (index < 0 || index >= cheatCodeTypes(system_).size() || index == kind_) return;
    kind_ = index;
    emit kindChanged();
    emit checkChanged();
}

QString CheatEditorModel::title() const {
    return editing_ ? QStringLiteral("Change cheat") : QStringLiteral("Add cheat");
}

QString CheatEditorModel::line() const {
    if (cheatCodeTypes(system_).isEmpty())
        return emulator_ + QStringLiteral(" takes the code as typed.");
    return QStringLiteral("Pick the kind of code, then type it. ") + emulator_ +
           QStringLiteral(" works out the kind from the code itself; the choice shows its format. "
                          "Several codes for one cheat go together with \"+\".");
}

QString CheatEditorModel::codeLabel() const {
    return kind_ >= 0 ? cheatCodeTypes(system_)[kind_].name + QStringLiteral(" code")
                      : QStringLiteral("Code");
}

QString CheatEditorModel::codeHint() const {
    return kind_ >= 0 ? cheatCodeTypes(system_)[kind_].example : QString();
}

QString CheatEditorModel::clean() const {
    // The sign test comes first and guards the lookup; without a kind the code is put in capitals.
    return cleanCheatCode(code_, kind_ >= 0 && cheatCodeTypes(system_)[kind_].keepCase);
}

bool CheatEditorModel::valid() const {
    const QString tidied = clean();
    // An empty code counts as valid, so an untouched field shows the format and not the warning,
    // while canSave() still refuses it.
    return kind_ < 0 || tidied.isEmpty() || cheatCodeTypes(system_)[kind_].matches(tidied);
}

QString CheatEditorModel::formatLine() const {
    if (kind_ < 0) return {};
    const CheatCodeType& k = cheatCodeTypes(system_)[kind_];
    if (valid())
        return QStringLiteral("Format: ") + k.format + QStringLiteral("  ·  e.g. ") + k.example;
    return QStringLiteral("That doesn't look like a ") + k.name + QStringLiteral(" code (") +
           k.format + QStringLiteral("). It can still be saved.");
}

QVariantMap CheatEditorModel::result() const {
    const QString tidied = clean();
    // valid() is not asked here: a code that fails its format is returned all the same.
    if (tidied.isEmpty()) return {};
    return {{"desc", desc_.trimmed()}, {"code", tidied}, {"enabled", enabled_}, {"remove", false}};
}

// Uses the same four keys as result(), with "remove" telling the two answers apart.
QVariantMap CheatEditorModel::removal() {
    return {{"desc", QString()}, {"code", QString()}, {"enabled", false}, {"remove", true}};
}

} // namespace vt::games
