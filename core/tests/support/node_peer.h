// An add-on peer script run with node on 127.0.0.1 port 0. The script prints "listening <port>"
// first and ends when its stdin closes, so a test that dies never leaves it behind.
#pragma once

#include <string>
#include <sys/types.h>

namespace vt::test {

class NodePeer {
  public:
    explicit NodePeer(const std::string& script);
    ~NodePeer();
    NodePeer(const NodePeer&) = delete;
    NodePeer& operator=(const NodePeer&) = delete;

    int port() const { return port_; } // 0 when the peer didn't start
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int port_ = 0;
};

} // namespace vt::test
