// Our stream add-on built with the add-on SDK (peers/streams_addon.js), run under node: every
// instance has the same manifest name, its tag in its links, and answers after delay_ms.
#pragma once

#include "runtime/json.h"
#include "support/fake_web.h"
#include "support/node_peer.h"
#include "tree_path.h"

#include <httplib.h>

#include <cstdlib>
#include <string>

namespace vt::test {

class StreamsPeer : public NodePeer {
  public:
    // torrents: 1 serves one torrent-only stream, 2 adds a second one.
    StreamsPeer(const std::string& tag, int delay_ms, int torrents = 1)
        : NodePeer(configured(tag, delay_ms, torrents)) {}
    // The paths it was asked, in order.
    Json requests() const {
        httplib::Client client("127.0.0.1", port());
        auto log = client.Get("/__requests");
        return log ? Json::parse(log->body) : Json::array();
    }

  private:
    static std::string configured(const std::string& tag, int delay_ms, int torrents) {
        ::setenv("VT_PEER_TAG", tag.c_str(), 1);
        ::setenv("VT_PEER_DELAY_MS", std::to_string(delay_ms).c_str(), 1);
        ::setenv("VT_PEER_TORRENTS", std::to_string(torrents).c_str(), 1);
        return vt::test::tree_path(VT_STREAMS_PEER);
    }
};

} // namespace vt::test
