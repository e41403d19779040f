/*
 * Finds or makes an env's registry of player controls, shares the program's with QML, and turns a
 * newly added path into a qrc address that it appends and announces.
 */
#include "features/player/player_extensions.h"

#include "frame/feature_env.h"

#include <QQmlEngine>

namespace vt::player {

PlayerExtensions& PlayerExtensions::of(FeatureEnv& env) {
    return env.shared.get<PlayerExtensions>(
        [] { return std::make_unique<PlayerExtensions>(nullptr); });
}

PlayerExtensions* PlayerExtensions::create(QQmlEngine*, QJSEngine*) {
    PlayerExtensions* extensions = &of(programEnv());
    // The env's shared store keeps the registry, so the QML engine must not delete it.
    QQmlEngine::setObjectOwnership(extensions, QQmlEngine::CppOwnership);
    return extensions;
}

void PlayerExtensions::add(const char* control) {
    const QUrl address(QStringLiteral("qrc:/Vantrel/") + QString::fromLatin1(control));
    if (controls_.contains(address)) return;
    controls_.append(address);
    emit controlsChanged();
}

} // namespace vt::player
