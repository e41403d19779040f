// One running instance per user: the first start listens on a local socket named after the
// window class; a later start hands it a message (a link, or nothing to only raise the window).
#pragma once

#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vt::platform {

// "VTLK" as one number, first letter most significant.
inline constexpr std::uint32_t kLinkTag = 0x56544C4B;
// The largest message body a listener accepts.
inline constexpr std::size_t kMaxInstanceMessage = 8 * 1024;

// The socket path for `name`: $XDG_RUNTIME_DIR/<name>, or a private per-user folder when the
// runtime folder is not set.
tl::expected<std::string, std::string> instance_socket_path(std::string_view name);

struct InstanceMessage {
    std::uint32_t tag = 0;
    std::string body;
};

class SingleInstance {
  public:
    // Listens as the running instance. Fails when another live instance already listens.
    static tl::expected<SingleInstance, std::string> listen(std::string_view name);

    SingleInstance(SingleInstance&& other) noexcept;
    SingleInstance& operator=(SingleInstance&& other) noexcept;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // The listening descriptor, for the owner's event loop: readable when a sender connects.
    int descriptor() const { return fd_; }

    // Accepts one waiting sender and reads its message. Senders of another user, oversized
    // messages and broken frames are refused.
    tl::expected<InstanceMessage, std::string> receive(std::chrono::milliseconds timeout);

  private:
    SingleInstance(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::string path_;
};

// Sends one message to the running instance. Fails when none listens.
tl::expected<void, std::string> send_to_instance(std::string_view name,
                                                 const InstanceMessage& message,
                                                 std::chrono::milliseconds timeout);

} // namespace vt::platform
