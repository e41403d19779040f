/*
 * Keeps the built-in themes and the one palette that C++ and QML share. A setter stores a new
 * value and then emits its signal, on which QML reads the colours again; an unchanged value emits
 * nothing. The first theme is both the starting one and the fallback, so the list must not be
 * empty.
 */
#include "theme/palette.h"

#include <QCoreApplication>
#include <QJSEngine>

const QList<VtTheme>& VtTheme::all() {
    static const QList<VtTheme> themes = {
        {"dusk", "Dusk", QColor("#B4707C"), QColor("#C2A274"), QColor("#6E6290")},
        {"ocean", "Ocean", QColor("#4F8FBF"), QColor("#7CC4C8"), QColor("#4A5F9A")},
        {"forest", "Forest", QColor("#5E9A6E"), QColor("#B8C27A"), QColor("#4E7360")},
        {"ember", "Ember", QColor("#D0704A"), QColor("#E8B35A"), QColor("#9A4E5E")},
        {"orchid", "Orchid", QColor("#A06CC0"), QColor("#D98FB8"), QColor("#6A5AA8")},
        {"mono", "Silver", QColor("#8D95A5"), QColor("#D6D9E0"), QColor("#5F6675")},
    };
    return themes;
}

const VtTheme& VtTheme::byId(const QString& id) {
    for (const VtTheme& t : all())
        if (t.id == id) return t;
    return all().front();
}

Palette::Palette(QObject* parent) : QObject(parent), theme_(VtTheme::all().front()) {}

// Call it first once the application object exists, which becomes the parent and deletes the
// palette with itself.
Palette* Palette::instance() {
    static Palette* palette = new Palette(QCoreApplication::instance());
    return palette;
}

Palette* Palette::create(QQmlEngine*, QJSEngine*) {
    Palette* p = instance();
    // Without this the QML engine would own the shared object and delete it along with itself.
    QJSEngine::setObjectOwnership(p, QJSEngine::CppOwnership);
    return p;
}

QVariantList Palette::themes() const {
    QVariantList out;
    for (const VtTheme& t : VtTheme::all())
        out.append(QVariant::fromValue(t));
    return out;
}

void Palette::setTheme(const VtTheme& theme) {
    // Only the id is compared, so changed colours under the same id would be ignored.
    if (theme.id == theme_.id) return;
    theme_ = theme;
    emit themeChanged();
}

void Palette::setTrueBlack(bool on) {
    if (on == trueBlack_) return;
    trueBlack_ = on;
    emit trueBlackChanged();
}

QColor Palette::over(const QColor& a, const QColor& b) {
    double aa = a.alphaF(), ba = b.alphaF();
    double out = aa + ba * (1 - aa);
    // Two fully transparent colours would otherwise divide by zero below. Half-opaque white over
    // solid black gives 0.5 grey, fully opaque.
    if (out <= 0) return QColor(0, 0, 0, 0);
    auto mix = [&](double ca, double cb) { return (ca * aa + cb * ba * (1 - aa)) / out; };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()),
                            mix(a.blueF(), b.blueF()), out);
}
