// A command table called the way the dispatcher calls it: each call a new request id, for the
// default profile, answered on the calling thread. The areas' rigs build their table into
// table_ and inherit the calls.
#pragma once

#include "dispatch/command_table.h"
#include "runtime/async.h"

#include <memory>
#include <string>

namespace vt::test {

class TableCaller {
  public:
    Outcome call(const std::string& name, Json args = Json::object()) {
        dispatch::Request req{++id_, name, std::move(args), "default"};
        return async::block_on(dispatch::dispatch(table_, std::move(req)));
    }
    // The reply written out, or "error: " and the failure sentence.
    std::string text(const std::string& name, Json args = Json::object()) {
        auto r = call(name, std::move(args));
        return r ? r->dump() : "error: " + r.error();
    }

  protected:
    std::shared_ptr<const dispatch::CommandTable> table_;

  private:
    std::int64_t id_ = 0;
};

} // namespace vt::test
