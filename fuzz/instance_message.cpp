// What a later start sends the running instance: the bytes arrive on a real listening socket and
// are read by the listener's receiver. A message it accepts is exactly the frame that was sent.
#include "fuzz_input.h"

#include "platform/single_instance.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vt;

namespace {

constexpr const char* kName = "vantrel-fuzz-instance";

platform::SingleInstance& listener() {
    static auto* made = [] {
        char folder[] = "/tmp/vt-fuzz-instance-XXXXXX";
        if (!::mkdtemp(folder)) fuzz::fail("no folder for the socket");
        ::setenv("XDG_RUNTIME_DIR", folder, 1);
        auto listening = platform::SingleInstance::listen(kName);
        if (!listening) fuzz::fail("the listener does not start");
        return new platform::SingleInstance(std::move(*listening));
    }();
    return *made;
}

int connect_sender() {
    auto path = platform::instance_socket_path(kName);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path->c_str(), sizeof addr.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        fuzz::fail("no connection to the listener");
    return fd;
}

std::uint32_t be32(std::string_view b) {
    return std::uint32_t(std::uint8_t(b[0])) << 24 | std::uint32_t(std::uint8_t(b[1])) << 16 |
           std::uint32_t(std::uint8_t(b[2])) << 8 | std::uint32_t(std::uint8_t(b[3]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The socket's buffer holds far more than the largest frame; keep inputs within it.
    if (size > 64 * 1024) return 0;
    auto& instance = listener();
    const std::string_view bytes = fuzz::text(data, size);
    int fd = connect_sender();
    for (std::size_t sent = 0; sent < bytes.size();) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    auto message = instance.receive(std::chrono::milliseconds(200));
    ::close(fd);
    // What one sender left unread must not reach the next receive.
    while (instance.receive(std::chrono::milliseconds(0))) {
    }
    if (!message) return 0;
    if (bytes.size() < 8) fuzz::fail("a message was accepted from fewer bytes than a header");
    const std::uint32_t length = be32(bytes.substr(4));
    if (message->tag != be32(bytes) || length > platform::kMaxInstanceMessage ||
        message->body != bytes.substr(8, length))
        fuzz::fail("the message received is not the frame sent");
    return 0;
}
