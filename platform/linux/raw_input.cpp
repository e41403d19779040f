/*
 * Finds input devices, reads them on one thread and hands their records and their arrivals and
 * removals to two sinks. SystemRawInput gets device paths from udev and passes them to Reader,
 * which opens each node, adds it to an epoll set and turns its data into records. The reader's
 * thread also runs the udev monitor's callback, so add() can be called both there and on the
 * thread that calls start(). lock_ guards the maps of nodes and watchers, and the sinks are called
 * after it is released. The sinks must be set before the thread starts.
 */
#include "platform/raw_input.h"
#include "evdev_reader.h"

#include <libevdev/libevdev.h>
#include <libudev.h>
#include <linux/hidraw.h>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vt::platform {
namespace evdev {
namespace {

std::string reason(int err) {
    return std::strerror(err);
}

// Leaves `why` empty when the node opens but isn't a usable device or is of no known kind; add()
// logs a line just when `why` has text, so such nodes are passed over in silence.
std::optional<OpenedNode> open_event_node(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = reason(errno);
        return std::nullopt;
    }
    libevdev* dev = nullptr;
    // libevdev doesn't take over the descriptor, so the failure paths close it themselves.
    if (libevdev_new_from_fd(fd, &dev) < 0) {
        ::close(fd);
        return std::nullopt;
    }
    OpenedNode n;
    n.fd = fd;
    n.device = dev;
    n.caps.name = libevdev_get_name(dev) ? libevdev_get_name(dev) : "";
    n.caps.bus = static_cast<std::uint16_t>(libevdev_get_id_bustype(dev));
    n.caps.vendor = static_cast<std::uint16_t>(libevdev_get_id_vendor(dev));
    n.caps.product = static_cast<std::uint16_t>(libevdev_get_id_product(dev));
    for (unsigned code = 0; code < KEY_CNT; ++code)
        if (libevdev_has_event_code(dev, EV_KEY, code)) n.caps.keys.set(code);
    for (unsigned code = 0; code < REL_CNT; ++code)
        if (libevdev_has_event_code(dev, EV_REL, code)) n.caps.rel.set(code);
    for (unsigned code = 0; code < ABS_CNT; ++code)
        if (libevdev_has_event_code(dev, EV_ABS, code)) n.caps.abs.set(code);
    const auto kind = kind_of(n.caps);
    if (!kind) {
        libevdev_free(dev);
        ::close(fd);
        return std::nullopt;
    }
    n.kind = *kind;
    return n;
}

// For /dev/hidraw3 the path read is /sys/class/hidraw/hidraw3/device/report_descriptor. Usage
// pages from 0xFF00 up are the vendor-defined ones. `why` is set only when open() fails, so a node
// skipped for its page isn't logged.
std::optional<OpenedNode> open_hidraw_node(const std::string& path, std::string& why) {
    // The descriptor from sysfs first: a node that isn't a vendor page is never opened.
    const std::string sys =
        "/sys/class/hidraw/" + path.substr(path.rfind('/') + 1) + "/device/report_descriptor";
    std::ifstream in(sys, std::ios::binary);
    const std::vector<std::uint8_t> descriptor((std::istreambuf_iterator<char>(in)), {});
    const DescriptorSummary summary = summarize_descriptor(descriptor.data(), descriptor.size());
    if (summary.page < 0xFF00) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = reason(errno);
        return std::nullopt;
    }
    OpenedNode n;
    n.fd = fd;
    n.kind = Kind::vendor_page;
    n.hidraw = true;
    n.report_ids = summary.report_ids;
    hidraw_devinfo info{};
    if (::ioctl(fd, HIDIOCGRAWINFO, &info) == 0) {
        n.caps.bus = static_cast<std::uint16_t>(info.bustype);
        n.caps.vendor = static_cast<std::uint16_t>(info.vendor);
        n.caps.product = static_cast<std::uint16_t>(info.product);
    }
    // The ioctl gets one byte less than the array holds, so the zero at the end stays and the name
    // is terminated. A failure of either ioctl isn't fatal; the node just goes without those
    // details.
    char name[256] = {};
    if (::ioctl(fd, HIDIOCGRAWNAME(sizeof name - 1), name) >= 0) n.caps.name = name;
    return n;
}

void close_node(OpenedNode& n) {
    if (n.device) libevdev_free(n.device);
    if (n.fd >= 0) ::close(n.fd);
    n.device = nullptr;
    n.fd = -1;
}

} // namespace

// Walks the items of a HID report descriptor. The low two bits of a prefix give the data length
// (0, 1, 2 or 4 bytes) and the rest says which item it is. The bytes 06 00 FF have length 2, item
// 0x04 and the little-endian value 0xFF00, a usage page; 85 05 is report id 5. The page reported
// is the one in force at the first collection, so pages set later don't change it.
DescriptorSummary summarize_descriptor(const std::uint8_t* bytes, std::size_t size) {
    DescriptorSummary out;
    std::uint32_t page = 0;
    bool top_level_seen = false;
    for (std::size_t i = 0; i < size;) {
        const std::uint8_t prefix = bytes[i];
        if (prefix == 0xFE) { // a long item: its size is the next byte
            if (i + 1 >= size) break;
            // Three bytes of header (prefix, size, tag) plus the data: a size byte of 4 moves on
            // by 7.
            i += 3 + bytes[i + 1];
            continue;
        }
        const std::size_t length = (prefix & 3) == 3 ? 4 : (prefix & 3);
        // An item cut off by the end of the buffer stops the walk; what was found before it is
        // kept.
        if (i + 1 + length > size) break;
        std::uint32_t value = 0;
        for (std::size_t b = 0; b < length; ++b)
            value |= static_cast<std::uint32_t>(bytes[i + 1 + b]) << (8 * b);
        const std::uint8_t item = prefix & 0xFC;
        if (item == 0x04) page = value;                                               // usage page
        if (item == 0x84 && value) out.report_ids.push_back(static_cast<int>(value)); // report id
        if (item == 0xA0 && !top_level_seen) { // the first collection
            top_level_seen = true;
            out.page = page;
        }
        i += 1 + length;
    }
    return out;
}

std::optional<OpenedNode> open_system_node(const std::string& path, std::string& why) {
    if (path.find("/hidraw") != std::string::npos) return open_hidraw_node(path, why);
    return open_event_node(path, why);
}

// wake_ sits in the same epoll set as the devices, so that stop() can end a wait that has no
// timeout.
Reader::Reader(Opener open, Log log) : open_(std::move(open)), log_(std::move(log)) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wake_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
}

// The thread must be joined first, since it uses the nodes and both descriptors closed here.
Reader::~Reader() {
    stop();
    std::lock_guard guard(lock_);
    for (auto& [_, node] : nodes_)
        close_node(node.opened);
    ::close(wake_);
    ::close(epoll_);
}

// Both sinks are in place before the thread exists, because it reads them without taking the lock.
void Reader::start(RawInput::RecordSink records, RawInput::DeviceSink devices) {
    records_ = std::move(records);
    devices_ = std::move(devices);
    thread_ = std::thread([this] { run(); });
}

// Writing to the eventfd makes wake_ readable, on which run() returns. A second call finds nothing
// to join and does nothing, so the destructors may call it again. It must not be called from a
// sink or watcher on the reader's own thread, which can't join itself.
void Reader::stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) < 0) std::perror("raw input");
    thread_.join();
}

// The callback is stored before epoll knows the descriptor, so an event that comes at once finds
// it. It runs on the reader's thread, without the lock, and has to take in the pending data or
// epoll will report the descriptor again.
void Reader::watch(int fd, std::function<void()> on_ready) {
    {
        std::lock_guard guard(lock_);
        watched_[fd] = std::move(on_ready);
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
}

// Opening happens before the lock is taken, so a slow device doesn't hold up the others.
void Reader::add(const std::string& path, bool startup) {
    std::string why;
    auto opened = open_(path, why);
    if (!opened) {
        if (!why.empty())
            log_("remotes: can't read " + path + " (" + why +
                 "); the user needs to be in the 'input' group");
        return;
    }
    RawDeviceChange change;
    {
        std::lock_guard guard(lock_);
        // The first scan and the udev monitor can both report one device. The second opening is
        // closed here and the sink isn't told again.
        if (nodes_.contains(path)) {
            close_node(*opened);
            return;
        }
        const std::uint64_t handle = next_handle_++;
        std::string description =
            opened->hidraw
                ? describe_vendor(opened->caps, opened->report_ids, handle, path, startup)
                : describe(opened->caps, opened->kind, handle, path, startup);
        // Descriptor and kind are copied out, and the description is built, before `opened` is
        // moved into the map.
        const int fd = opened->fd;
        const Kind kind = opened->kind;
        nodes_.emplace(path, Node{handle, std::move(*opened), Translator(kind, handle)});
        by_fd_[fd] = path;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
        change = {handle, true, std::move(description)};
    }
    if (devices_) devices_(change);
}

// The caller holds the lock. by_fd_ is cleared before close_node(), which sets the descriptor to
// -1 and would leave no key to erase by; the system may then give the same number to another file.
void Reader::drop(std::map<std::string, Node>::iterator it) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.opened.fd, nullptr);
    by_fd_.erase(it->second.opened.fd);
    close_node(it->second.opened);
    nodes_.erase(it);
}

// An unplugged device can be noticed twice, by a failed read and by udev. The later call finds no
// node and returns, so the sink hears of one removal. The handle is copied into the change before
// drop() destroys the node.
void Reader::remove(const std::string& path) {
    RawDeviceChange change;
    {
        std::lock_guard guard(lock_);
        auto it = nodes_.find(path);
        if (it == nodes_.end()) return;
        change = {it->second.handle, false,
                  "{\"handle\":" + std::to_string(it->second.handle) + "}"};
        drop(it);
    }
    if (devices_) devices_(change);
}

// Reads until nothing is pending and gathers the records under the lock, then delivers them after
// releasing it, so a sink may take its time without holding up add() and remove().
void Reader::read_node(const std::string& path) {
    std::vector<RawRecord> out;
    bool gone = false;
    {
        std::lock_guard guard(lock_);
        auto it = nodes_.find(path);
        if (it == nodes_.end()) return;
        Node& n = it->second;
        if (n.opened.hidraw) {
            std::uint8_t report[64];
            for (;;) {
                const ssize_t got = ::read(n.opened.fd, report, sizeof report);
                if (got <= 0) {
                    // EAGAIN means that the queue is empty for now and EINTR that a signal came;
                    // the device stays in both cases. End of file or another error means that it
                    // is gone.
                    gone = got == 0 || (errno != EAGAIN && errno != EINTR);
                    break;
                }
                RawRecord r;
                r.kind = RawKind::hid;
                r.device = n.handle;
                r.report_size = static_cast<std::uint32_t>(got);
                std::memcpy(r.report, report, static_cast<std::size_t>(got));
                out.push_back(r);
            }
        } else if (n.opened.device) {
            input_event e{};
            for (;;) {
                int rc = libevdev_next_event(n.opened.device, LIBEVDEV_READ_FLAG_NORMAL, &e);
                if (rc == LIBEVDEV_READ_STATUS_SYNC) {
                    // The kernel dropped events: take in the device's state again, quietly.
                    while (rc == LIBEVDEV_READ_STATUS_SYNC)
                        rc = libevdev_next_event(n.opened.device, LIBEVDEV_READ_FLAG_SYNC, &e);
                    // The inner loop ends once the sync events run out, which also shows as
                    // -EAGAIN. That isn't the end of the device's own queue, so reading goes on in
                    // normal mode.
                    continue;
                }
                if (rc != LIBEVDEV_READ_STATUS_SUCCESS) {
                    gone = rc != -EAGAIN;
                    break;
                }
                n.translator.feed(e, out);
            }
        } else {
            // A plain stream of input_event records (a test's pipe).
            std::array<input_event, 32> events;
            for (;;) {
                const ssize_t got = ::read(n.opened.fd, events.data(), sizeof events);
                if (got <= 0) {
                    gone = got == 0 || (errno != EAGAIN && errno != EINTR);
                    break;
                }
                for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof(input_event);
                     ++i)
                    n.translator.feed(events[i], out);
            }
        }
    }
    if (records_)
        for (const auto& r : out)
            records_(r);
    // Comes after the lock is released, as remove() takes it, and after the last records, so that
    // they reach the sink before the removal does.
    if (gone) remove(path); // unplugged: the node reads no more
}

// Waits without a timeout and handles up to 16 descriptors a round. epoll is level-triggered here,
// so data left over is reported again in the next round.
void Reader::run() {
    std::array<epoll_event, 16> ready;
    for (;;) {
        const int n = ::epoll_wait(epoll_, ready.data(), static_cast<int>(ready.size()), -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        for (int i = 0; i < n; ++i) {
            const int fd = ready[static_cast<std::size_t>(i)].data.fd;
            if (fd == wake_) return;
            // Watcher and path are copied under the lock and used without it, since changed() and
            // read_node() lead to code that takes it. A watcher earlier in the round may have
            // removed the node; read_node() looks the path up again and then returns.
            std::function<void()> watcher;
            std::string path;
            {
                std::lock_guard guard(lock_);
                if (auto w = watched_.find(fd); w != watched_.end()) watcher = w->second;
                if (auto p = by_fd_.find(fd); p != by_fd_.end()) path = p->second;
            }
            if (watcher) watcher();
            if (!path.empty()) read_node(path);
        }
    }
}

} // namespace evdev

namespace {

// The system's nodes through udev: the first scan, then arrivals and removals as udev reports
// them.
class SystemRawInput final : public RawInput {
  public:
    SystemRawInput()
        : reader_(evdev::open_system_node,
                  [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }) {}
    // The thread has to stop before the monitor is released, because changed() uses it there.
    ~SystemRawInput() override {
        stop();
        if (monitor_) udev_monitor_unref(monitor_);
        if (udev_) udev_unref(udev_);
    }

    // The monitor is listening before the scan begins, so a device plugged in meanwhile isn't
    // missed; one seen by both is sorted out in Reader::add(). Without udev the reader still runs,
    // but no devices are added.
    void start(RecordSink records, DeviceSink devices) override {
        reader_.start(std::move(records), std::move(devices));
        udev_ = udev_new();
        if (!udev_) return;
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (monitor_) {
            udev_monitor_filter_add_match_subsystem_devtype(monitor_, "input", nullptr);
            udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr);
            if (udev_monitor_enable_receiving(monitor_) == 0)
                reader_.watch(udev_monitor_get_fd(monitor_), [this] { changed(); });
        }
        for (const char* subsystem : {"input", "hidraw"})
            scan(subsystem);
    }

    void stop() override { reader_.stop(); }

  private:
    // The lengths 16 and 11 are those of the two prefixes, so any number may follow. Other nodes
    // of the input subsystem, such as /dev/input/mouse0, are left out, as are devices with no
    // node.
    static bool ours(const char* node) {
        return node && (std::strncmp(node, "/dev/input/event", 16) == 0 ||
                        std::strncmp(node, "/dev/hidraw", 11) == 0);
    }

    void scan(const char* subsystem) {
        udev_enumerate* e = udev_enumerate_new(udev_);
        if (!e) return;
        udev_enumerate_add_match_subsystem(e, subsystem);
        udev_enumerate_scan_devices(e);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
            udev_device* d = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
            if (!d) continue;
            // The node string belongs to `d`, so it has to be used before the unref.
            if (const char* node = udev_device_get_devnode(d); ours(node)) reader_.add(node, true);
            udev_device_unref(d);
        }
        udev_enumerate_unref(e);
    }

    void changed() {
        // The monitor's socket doesn't block: the loop takes what has arrived and ends on null.
        while (udev_device* d = udev_monitor_receive_device(monitor_)) {
            const char* node = udev_device_get_devnode(d);
            const char* action = udev_device_get_action(d);
            if (ours(node) && action) {
                if (std::strcmp(action, "add") == 0) reader_.add(node, false);
                if (std::strcmp(action, "remove") == 0) reader_.remove(node);
            }
            udev_device_unref(d);
        }
    }

    evdev::Reader reader_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};

} // namespace

std::unique_ptr<RawInput> make_raw_input() {
    return std::make_unique<SystemRawInput>();
}

} // namespace vt::platform
