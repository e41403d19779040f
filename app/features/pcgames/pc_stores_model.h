#pragma once
// PcStoresModel: the Stores page's view of the PC-games state: one card per store (its dot,
// name, sign-in status, note, last error and the buttons that fit it), the install folder and
// the line shown while the core downloads a store's tool. It keeps nothing of its own: every
// new state rebuilds it. Its commands go to the core without waiting; their outcome comes back
// with the next state.
//
// QML: PcStoresModel { onSteamRequested: the Steam dialog opens }; stores[i] is {id, name,
// dot, signedIn, status, note, error, refreshing, buttons: [{key, title, icon, primary,
// name}]}; act(id, key) for a card's button; signIn(id), refresh(id), logout(id), pickFolder().

#include "frame/feature_env.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace vt::pcgames {

class PcGamesStore;

class PcStoresModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList stores READ stores NOTIFY changed)
    Q_PROPERTY(QString installDir READ installDir NOTIFY changed)
    Q_PROPERTY(QString toolLine READ toolLine NOTIFY changed)

  public:
    // Asks the user for a folder, starting in the given one; done gets it, or nothing when
    // cancelled.
    using Picker = std::function<void(const QString& current,
                                      std::function<void(std::optional<QString>)> done)>;

    explicit PcStoresModel(QObject* parent = nullptr);
    PcStoresModel(FeatureEnv& env, Picker picker, QObject* parent = nullptr);
    ~PcStoresModel() override { *alive_ = false; }

    QVariantList stores() const;
    QString installDir() const;
    QString toolLine() const;

    // A card's button by its key: "signIn", "refresh" or "logout".
    Q_INVOKABLE void act(const QString& store, const QString& key);
    // Steam asks for its dialog (steamRequested); any other store opens its web sign-in.
    Q_INVOKABLE void signIn(const QString& store);
    // Nothing while the store is refreshing.
    Q_INVOKABLE void refresh(const QString& store);
    Q_INVOKABLE void logout(const QString& store);
    Q_INVOKABLE void pickFolder();

    // The dot colour and the one-sentence note of a store id.
    static QString dotColour(const QString& store);
    static QString note(const QString& store);

  signals:
    void changed();
    void steamRequested();

  private:
    FeatureEnv& env_;
    PcGamesStore& store_;
    Picker picker_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::pcgames
