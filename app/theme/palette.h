#pragma once
// VT: the palette. Fixed colours, the current colour theme's three accents, the pure-black
// flag and translucent white/black. Gradients are built in QML from coral/amber/violet
// (BrandGradient); every binding on an accent follows a theme change at once.

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class VtTheme {
    Q_GADGET
    QML_VALUE_TYPE(vtTheme)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QColor coral MEMBER coral CONSTANT)
    Q_PROPERTY(QColor amber MEMBER amber CONSTANT)
    Q_PROPERTY(QColor violet MEMBER violet CONSTANT)
  public:
    QString id, label;
    QColor coral, amber, violet;
    // The built-in themes in the order the settings page shows them; "dusk" first.
    static const QList<VtTheme>& all();
    // The theme of that id, or "dusk".
    static const VtTheme& byId(const QString& id);
};

class Palette : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VT)
    QML_SINGLETON
    Q_PROPERTY(VtTheme theme READ theme NOTIFY themeChanged)
    Q_PROPERTY(QVariantList themes READ themes CONSTANT)
    Q_PROPERTY(QColor coral READ coral NOTIFY themeChanged)
    Q_PROPERTY(QColor amber READ amber NOTIFY themeChanged)
    Q_PROPERTY(QColor violet READ violet NOTIFY themeChanged)
    Q_PROPERTY(bool trueBlackOn READ trueBlackOn NOTIFY trueBlackChanged)
    Q_PROPERTY(QColor bg READ bg NOTIFY trueBlackChanged)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor raised MEMBER raised CONSTANT)
    Q_PROPERTY(QColor dialog MEMBER dialog CONSTANT)
    Q_PROPERTY(QColor text MEMBER text CONSTANT)
    Q_PROPERTY(QColor textDim MEMBER textDim CONSTANT)
    Q_PROPERTY(QColor muted MEMBER muted CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor good MEMBER good CONSTANT)

  public:
    explicit Palette(QObject* parent); // QML uses instance() through create()
    static Palette* instance();
    static Palette* create(QQmlEngine*, QJSEngine*);

    const VtTheme& theme() const { return theme_; }
    QVariantList themes() const;
    QColor coral() const { return theme_.coral; }
    QColor amber() const { return theme_.amber; }
    QColor violet() const { return theme_.violet; }
    bool trueBlackOn() const { return trueBlack_; }
    QColor bg() const { return trueBlack_ ? QColor(0, 0, 0) : QColor(0x07, 0x08, 0x0F); }
    void setTheme(const VtTheme& theme);
    void setTrueBlack(bool on);

    Q_INVOKABLE static QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, opacity); }
    Q_INVOKABLE static QColor black(double opacity) { return QColor::fromRgbF(0, 0, 0, opacity); }
    // Colour a over b (both may be translucent); used for the shimmer band.
    Q_INVOKABLE static QColor over(const QColor& a, const QColor& b);

    const QColor surface{0x12, 0x14, 0x1F};
    const QColor raised{0x1B, 0x1E, 0x2C};
    const QColor dialog{0x12, 0x13, 0x1C};
    const QColor text{0xED, 0xED, 0xF2};
    const QColor textDim{0xAD, 0xB0, 0xBE};
    const QColor muted{0x75, 0x79, 0x89};
    const QColor error{0xFF, 0x6B, 0x6B};
    const QColor good{0x4A, 0xDE, 0x80};

  signals:
    void themeChanged();
    void trueBlackChanged();

  private:
    VtTheme theme_;
    bool trueBlack_ = false;
};
