// The Linux raw-input reader: the input event nodes and the vendor-page hidraw nodes, each
// described to the core once and read on one epoll thread. It never grabs a node (the X server
// keeps its keys) and never opens a hidraw node that isn't a vendor page (a keyboard's reports
// would be what someone types).
#pragma once

#include "evdev_node.h"
#include "platform/raw_input.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct libevdev;

namespace vt::platform::evdev {

// A node, opened.
struct OpenedNode {
    int fd = -1;
    Kind kind = Kind::keyboard;
    Capabilities caps;           // of an event node; of a hidraw node its name and ids
    libevdev* device = nullptr;  // a real event node's reader; null: raw input_event reads
    bool hidraw = false;         // reads are whole HID reports
    std::vector<int> report_ids; // a hidraw node's
};

class Reader {
  public:
    // Opens a node, or says why it couldn't (none and an empty text: not a node of ours).
    using Opener =
        std::function<std::optional<OpenedNode>(const std::string& path, std::string& why)>;
    using Log = std::function<void(const std::string&)>;

    Reader(Opener open, Log log);
    ~Reader();

    // The sinks are called on the reader's thread (records) and on the caller's of add/remove
    // (descriptions).
    void start(RawInput::RecordSink records, RawInput::DeviceSink devices);
    void stop();

    // A node appeared (startup: found by the first scan); a node went away. Thread-safe.
    void add(const std::string& path, bool startup);
    void remove(const std::string& path);

    // An fd the thread also waits on; on_ready runs on the thread when it is readable.
    void watch(int fd, std::function<void()> on_ready);

  private:
    struct Node {
        std::uint64_t handle;
        OpenedNode opened;
        Translator translator;
    };
    void run();
    void read_node(const std::string& path);
    void drop(std::map<std::string, Node>::iterator it);

    Opener open_;
    Log log_;
    RawInput::RecordSink records_;
    RawInput::DeviceSink devices_;
    std::mutex lock_;                   // guards nodes_, next_handle_, watched_
    std::map<std::string, Node> nodes_; // by path
    std::map<int, std::string> by_fd_;
    std::map<int, std::function<void()>> watched_;
    std::uint64_t next_handle_ = 1;
    int epoll_ = -1;
    int wake_ = -1; // an eventfd that ends the thread
    std::thread thread_;
};

// The real opener: event nodes through libevdev, vendor hidraw nodes after their descriptor
// (read from sysfs, before the node is opened).
std::optional<OpenedNode> open_system_node(const std::string& path, std::string& why);

// A hidraw report descriptor's top-level usage page and report ids.
struct DescriptorSummary {
    std::uint32_t page = 0;
    std::vector<int> report_ids;
};
DescriptorSummary summarize_descriptor(const std::uint8_t* bytes, std::size_t size);

} // namespace vt::platform::evdev
