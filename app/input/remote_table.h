#pragma once
// A view model that keeps its screen's remote commands as a table of RemoteBindings
// (bindings.h) and walks it in remoteCommand(); QML hands it the screen's commands with
// `CouchKeys.remote.target: model` (shell/couch_keys.h), so no screen switches on their names.
//
//   class Picker : public QObject, public input::RemoteTable {
//       Q_OBJECT
//       Q_INTERFACES(vt::input::RemoteTable)
//       bool remoteCommand(RemoteCommand c) override { return dispatch<Picker>(*this, kRemote, c);
//       }

#include "input/bindings.h"

#include <QtPlugin>

namespace vt::input {

class RemoteTable {
  public:
    virtual ~RemoteTable() = default;
    // True when the screen took the command; otherwise it goes on to the older screens' tables
    // and then to the interface-wide action.
    virtual bool remoteCommand(RemoteCommand command) = 0;
};

} // namespace vt::input

Q_DECLARE_INTERFACE(vt::input::RemoteTable, "app.vantrel.RemoteTable")
