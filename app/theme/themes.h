#pragma once
// Themes: applies the "theme" and "trueBlack" settings to the palette on every change of
// the player settings, and keeps the window icon in the theme's colours. The icon files
// live in a private per-user folder of the temporary folder, one per theme, reused across
// runs. The host calls start() once the root view is up.
//
// QML: Themes.logoUrl(themeId) → a file URL of the logo mark in that theme (ThemedLogo).

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
#include <functional>
#include <tl/expected.hpp>

class AppState;
class Palette;
class VtTheme;

class Themes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using IconSetter = std::function<void(const QString& iconPath)>;
    Themes(AppState& state, Palette& palette, QString iconDir, IconSetter setIcon,
           QObject* parent = nullptr);
    static Themes* instance();
    static Themes* create(QQmlEngine*, QJSEngine*);
    // The private icon folder: <temp>/vantrel-<uid>/vantrel-icons, made 0700 and owner-checked.
    static tl::expected<QString, QString> defaultIconDir();

    void start();
    // One run of the apply step; gives true when the choice changed.
    bool apply();
    QString appliedChoice() const { return applied_; }

    // The logo in the theme's colours, made once per theme and kept for the run.
    tl::expected<QByteArray, QString> themedPng(const QString& themeId);
    Q_INVOKABLE QUrl logoUrl(const QString& themeId);
    // Writes the theme's icon file when missing and hands it to the icon setter.
    tl::expected<QString, QString> setIcon(const QString& themeId);

  private:
    AppState& state_;
    Palette& palette_;
    QString iconDir_;
    IconSetter setIcon_;
    QString applied_;
    bool started_ = false;
    QHash<QString, tl::expected<QByteArray, QString>> pngs_;
};
