// The Discord client's local IPC: frames of op (u32 LE), length (u32 LE) and JSON; op 0 the
// handshake, op 1 a command or its answer, op 2 the client closing.
#include "playback/message_thread.h"
#include "playback/presence.h"
#include "player/settings.h"
#include "runtime/lenient.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vt::playback::discord {
namespace {

enum Op : std::uint32_t { kHandshake = 0, kFrame = 1, kClose = 2 };
// The largest body read_frame accepts, checked before it allocates, so a length sent by the peer
// can't ask for more than 64 KiB.
constexpr std::uint32_t kMaxFrame = 64 * 1024;
// Bounds each single send or recv at two seconds; one that times out returns -1, which write_all
// and read_all report as failure.
constexpr timeval kSocketTimeout{2, 0};

struct Frame {
    std::uint32_t op = 0;
    std::string body;
};

// An empty variable counts as unset. The error_code form keeps a failed lookup of the temporary
// folder from throwing.
std::filesystem::path socket_folder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : temp;
}

// Least significant byte first whatever the host's order: 1 becomes the bytes 1, 0, 0, 0.
void put_u32(char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// The last byte is widened to unsigned before its shift, since 0x80 or more moved up by 24 bits
// doesn't fit an int.
std::uint32_t get_u32(const unsigned char* at) {
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// send may take only part of the bytes, so it repeats until all are handed over. MSG_NOSIGNAL
// makes a closed peer an error return; a SIGPIPE would by default end the process.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A stream keeps no message borders, so recv can give less than asked. 0 means the peer closed, a
// failure while bytes are missing. With size 0 it succeeds without touching the socket, as for an
// empty body.
bool read_all(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The length field doesn't count the header: a body of 20 bytes makes a frame of 28 whose length
// says 20.
bool write_frame(int fd, Op op, const Json& body) {
    const std::string text = json::dump(body);
    std::string frame(8, '\0');
    put_u32(frame.data(), op);
    put_u32(frame.data() + 4, static_cast<std::uint32_t>(text.size()));
    frame += text;
    return write_all(fd, frame.data(), frame.size());
}

// After false the stream may stand in the middle of a frame, so the connection has to be closed
// and not read again; connect and deliver both do that.
bool read_frame(int fd, Frame& frame) {
    std::array<unsigned char, 8> head{};
    if (!read_all(fd, reinterpret_cast<char*>(head.data()), head.size())) return false;
    frame.op = get_u32(head.data());
    const std::uint32_t size = get_u32(head.data() + 4);
    if (size > kMaxFrame) return false;
    frame.body.assign(size, '\0');
    return read_all(fd, frame.body.data(), size);
}

// The socket at path, when it is one of this user's and its peer runs as this user too.
int connect_own(const std::filesystem::path& path) {
    struct stat st {};
    // lstat doesn't follow symbolic links, so a link at this path is refused even when it leads to
    // a socket.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as the field is refused too, because the zero after it must still fit; the
    // zero itself comes from the zero-filled address.
    if (path.native().size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    ucred peer{};
    socklen_t length = sizeof peer;
    // The path can be replaced between lstat and connect, so the user of the peer actually reached
    // is checked as well.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kSocketTimeout, sizeof kSocketTimeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kSocketTimeout, sizeof kSocketTimeout);
    return fd;
}

// Hands each activity to one thread, which alone connects, shakes hands and writes. The first
// activity to show opens the connection and later ones reuse it, until the client id changes or
// goes missing, or the client closes.
class IpcPresence final : public Presence {
  public:
    explicit IpcPresence(ClientId client_id) : client_id_(std::move(client_id)) {}
    ~IpcPresence() override {
        // The thread has to end before disconnect: deliver uses fd_ without a lock and could
        // otherwise open a new socket after this one was closed.
        thread_.reset(); // handles what was queued, then ends
        disconnect();
    }

    void show(Json activity) override { thread_->send(std::move(activity)); }
    void clear() override { thread_->send(std::nullopt); }

  private:
    // On the thread: an activity, or none to clear.
    void deliver(std::optional<Json> activity) {
        // Asked again for each message, so a changed id takes effect with the next one, and a
        // missing id closes the connection.
        const auto id = client_id_();
        if (!id || id->empty()) {
            disconnect();
            return;
        }
        // The handshake ties a connection to one id, so another id needs a new connection.
        if (fd_ >= 0 && connected_id_ != *id) disconnect();
        if (fd_ < 0 && !activity) return; // nothing of ours is shown
        if (fd_ < 0 && !connect(*id)) return;
        // drain goes first: it empties the socket of earlier answers and notices a client that
        // closed in the meantime, before anything is written.
        if (drain() && send_activity(activity)) return;
        // The client went away since the last message: once more on a fresh connection.
        disconnect();
        // The second try is the last; if it fails too, this message is lost and the next one
        // starts over from the state of fd_.
        if (connect(*id)) send_activity(activity);
    }

    // Keeps the first of the ten sockets whose handshake is answered with op 1; one that answers
    // otherwise, or not in time, is closed and the next is tried. fd_ and connected_id_ change
    // only on success.
    bool connect(const std::string& id) {
        const auto folder = socket_folder();
        for (int i = 0; i < 10; ++i) {
            const int fd = connect_own(folder / ("discord-ipc-" + std::to_string(i)));
            if (fd < 0) continue;
            Json hello = Json::object();
            hello["v"] = 1;
            hello["client_id"] = id;
            Frame ready;
            if (write_frame(fd, kHandshake, hello) && read_frame(fd, ready) && ready.op == kFrame) {
                fd_ = fd;
                connected_id_ = id;
                return true;
            }
            ::close(fd);
        }
        return false;
    }

    // Also fine without a connection, as when the destructor runs before anything was shown.
    void disconnect() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        connected_id_.clear();
    }

    // Reads the answers that have arrived; false when the client closed.
    bool drain() {
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            // With a timeout of 0 this only asks what is readable now. A hang-up counts as
            // readable too, and read_frame then fails, which is how a vanished client is found.
            if (::poll(&p, 1, 0) <= 0) return true;
            Frame frame;
            if (!read_frame(fd_, frame) || frame.op == kClose) return false;
        }
    }

    bool send_activity(const std::optional<Json>& activity) {
        Json args = Json::object();
        args["pid"] = static_cast<std::int64_t>(::getpid());
        // Without an activity the arguments carry the pid alone; that is how a clear is sent.
        if (activity) args["activity"] = *activity;
        Json command = Json::object();
        command["cmd"] = "SET_ACTIVITY";
        command["args"] = std::move(args);
        // Counts on across reconnects, so no two commands of this object share a nonce.
        command["nonce"] = std::to_string(++nonce_);
        return write_frame(fd_, kFrame, command);
    }

    const ClientId client_id_;
    // The thread's alone.
    int fd_ = -1;
    // The id used in the handshake of fd_; empty while there is no connection.
    std::string connected_id_;
    std::uint64_t nonce_ = 0;
    std::unique_ptr<MessageThread<std::optional<Json>>> thread_ =
        std::make_unique<MessageThread<std::optional<Json>>>(
            "discord", [this](std::optional<Json> activity) { deliver(std::move(activity)); });
};

} // namespace

// An empty variable counts as unset. The saved settings are read directly because this key isn't
// in the settings table, so get_setting would answer null for it.
std::optional<std::string> client_id(store::PrefsStore& prefs) {
    if (const char* set = std::getenv("VANTREL_DISCORD_CLIENT_ID"); set && *set) return set;
    return lenient::value_text(player::player_settings::saved_settings(prefs), "_discordClientId");
}

std::unique_ptr<Presence> ipc_presence(ClientId client_id) {
    return std::make_unique<IpcPresence>(std::move(client_id));
}

} // namespace vt::playback::discord
