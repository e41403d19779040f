#pragma once
// T: the twelve text styles, all in Manrope. Each style is a font; its line height is a
// multiple of the size (lineHeight(font)) and its colour is VT.text, both applied by VtText.
// The weight helpers return a copy with another of Manrope's named weights (the installed
// fonts are static instances, so the weight is the face, not a variation axis).

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class TextStyles : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(T)
    QML_SINGLETON
    Q_PROPERTY(QFont displaySmall READ displaySmall CONSTANT)
    Q_PROPERTY(QFont headlineMedium READ headlineMedium CONSTANT)
    Q_PROPERTY(QFont headlineSmall READ headlineSmall CONSTANT)
    Q_PROPERTY(QFont titleLarge READ titleLarge CONSTANT)
    Q_PROPERTY(QFont titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(QFont titleSmall READ titleSmall CONSTANT)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge CONSTANT)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(QFont bodySmall READ bodySmall CONSTANT)
    Q_PROPERTY(QFont labelLarge READ labelLarge CONSTANT)
    Q_PROPERTY(QFont labelMedium READ labelMedium CONSTANT)
    Q_PROPERTY(QFont labelSmall READ labelSmall CONSTANT)

  public:
    using QObject::QObject;
    static TextStyles* create(QQmlEngine*, QJSEngine*);
    static QFont style(int size, double spacing, int weight);

    static QFont displaySmall() { return style(36, -0.4, 400); }
    static QFont headlineMedium() { return style(28, -0.3, 400); }
    static QFont headlineSmall() { return style(24, -0.2, 400); }
    static QFont titleLarge() { return style(22, -0.1, 400); }
    static QFont titleMedium() { return style(18, 0.15, 500); }
    static QFont titleSmall() { return style(14, 0.1, 500); }
    static QFont bodyLarge() { return style(16, 0.1, 400); }
    static QFont bodyMedium() { return style(14, 0.1, 400); }
    static QFont bodySmall() { return style(12, 0.1, 400); }
    static QFont labelLarge() { return style(14, 0.2, 500); }
    static QFont labelMedium() { return style(12, 0.3, 500); }
    static QFont labelSmall() { return style(11, 0.3, 500); }

    Q_INVOKABLE static QFont w(const QFont& font, int weight);
    Q_INVOKABLE static QFont semi(const QFont& font) { return w(font, 600); }
    Q_INVOKABLE static QFont bold(const QFont& font) { return w(font, 700); }
    Q_INVOKABLE static QFont extra(const QFont& font) { return w(font, 800); }
    Q_INVOKABLE static QFont sized(const QFont& font, double pixelSize);
    Q_INVOKABLE static QFont spaced(const QFont& font, double spacing);
    // Line height as a multiple of the size, for the style of this pixel size.
    Q_INVOKABLE static double lineHeight(const QFont& font);
};
