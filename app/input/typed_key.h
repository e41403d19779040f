#pragma once
// What a real keyboard's key types on a screen that types (search, a library's search, the
// on-screen keyboard dialog): the one rule by which each of them tells a typed character.

#include <QChar>
#include <QString>
#include <Qt>

#include <optional>

namespace vt::input {

// A key held with Control, Alt or Meta is a shortcut, never typed.
inline bool shortcutHeld(int modifiers) {
    return (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

// The character a key types: exactly one, a space or above and not DEL; nothing otherwise.
inline std::optional<QChar> typedCharacter(const QString& text) {
    if (text.size() != 1 || text[0].unicode() < 32 || text[0].unicode() == 127) return std::nullopt;
    return text[0];
}

} // namespace vt::input
