/*
 * Builds the interface's fonts and derives variants of them. style makes a font from scratch; the
 * other font methods change one property on a copy, so a shared style is never altered.
 */
#include "theme/textstyles.h"

#include <QJSEngine>
#include <array>
#include <cmath>

// A new object for each engine, which then owns it; unlike the palette it holds no state to share.
TextStyles* TextStyles::create(QQmlEngine*, QJSEngine*) {
    return new TextStyles;
}

QFont TextStyles::style(int size, double spacing, int weight) {
    QFont f(QStringLiteral("Manrope"));
    f.setPixelSize(size);
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QFont TextStyles::w(const QFont& font, int weight) {
    QFont f(font);
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    return f;
}

QFont TextStyles::sized(const QFont& font, double pixelSize) {
    QFont f(font);
    // Qt doesn't accept a pixel size of 0 or less, so 0.4 becomes 1.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return f;
}

QFont TextStyles::spaced(const QFont& font, double spacing) {
    QFont f(font);
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

double TextStyles::lineHeight(const QFont& font) {
    // Sizes and line heights of the styles; 14 and 12 have one line height each.
    static constexpr std::array<std::pair<int, int>, 9> table = {
        {{36, 44}, {28, 36}, {24, 32}, {22, 28}, {18, 24}, {16, 24}, {14, 20}, {12, 16}, {11, 16}}};
    int size = font.pixelSize();
    // The result is a factor, not pixels: size 28 gives 36 / 28, about 1.29. Sizes outside the
    // table get 1.3.
    for (auto [s, h] : table)
        if (s == size) return double(h) / double(s);
    return 1.3;
}
