#include "mdns/browser.h"

#include "mdns/answer.h"
#include "mdns/packet.h"
#include "mdns/socket.h"
#include "platform/descriptors.h"
#include "platform/lan_address.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace vt::mdns {
namespace asio = boost::asio;
using asio::ip::udp;
using namespace std::chrono_literals;

namespace {

// When the PTR question goes out, from the start of the browse.
constexpr std::array kRounds{0ms, 1000ms, 3000ms};
// How long after the last answer the records it left out are asked for: a responder splits a
// long answer over several packets sent back to back, so what the first one lacks is most often
// in the next.
constexpr auto kSettle = 10ms;
// How long the IPv6 copy of each query follows the IPv4 one. A responder on both families was
// seen to answer the IPv4 question 0.1-0.2 ms later when the same question came over IPv6 while
// it was answering (it drops the copy, but only once through with the first); a receiver heard
// only over IPv6 is found this much later.
constexpr auto kIpv6After = 10ms;
// What a host on the network can make a browse hold and send: instances, addresses of each, and
// the size of one query (the largest UDP payload of an Ethernet frame).
constexpr std::size_t kMaxInstances = 32;
constexpr std::size_t kMaxAddresses = 8;
// A host no SRV names yet is kept while fewer hosts than this are known: a long answer can bring
// a host's address a packet ahead of the SRV that points at it.
constexpr std::size_t kMaxUnnamedHosts = 2 * kMaxInstances;
constexpr std::size_t kMaxQuery = 1472;

struct Instance {
    Name name;
    bool srv = false; // an SRV came: its port and host
    std::uint16_t port = 0;
    Name host;
    std::string host_key;
    std::optional<std::vector<std::string>> txt;
    bool resolved = false;
    // What was asked of it outside the rounds: its records, its host's addresses. Each is asked
    // so once, when first heard of; after that only the rounds ask again.
    bool asked_records = false;
    bool asked_host = false;
};

// A host's addresses as they came, turned into text only for a resolution.
struct Host {
    std::vector<std::array<std::uint8_t, 4>> ipv4;
    std::vector<std::array<std::uint8_t, 16>> ipv6;
};

template <std::size_t N>
void add_unique(std::vector<std::array<std::uint8_t, N>>& list,
                std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, N> address{};
    std::copy_n(data.begin(), N, address.begin());
    if (list.size() < kMaxAddresses && std::find(list.begin(), list.end(), address) == list.end())
        list.push_back(address);
}

template <std::size_t N>
std::vector<std::string> texts_of(const std::vector<std::array<std::uint8_t, N>>& list) {
    std::vector<std::string> out;
    char text[INET6_ADDRSTRLEN];
    for (const auto& address : list)
        if (::inet_ntop(N == 4 ? AF_INET : AF_INET6, address.data(), text, sizeof text))
            out.emplace_back(text);
    return out;
}

// A question's bytes with its name written out whole: at least what it takes in a query.
std::size_t most_bytes(const Question& q) {
    std::size_t n = 1 + 4; // the root label, the type and the class
    for (const std::string& label : q.name)
        n += 1 + std::min<std::size_t>(label.size(), 63);
    return n;
}

// Adds the question when the query still fits one packet with it; false when it doesn't. size
// is the query's length so far at most: while the whole names fit, nothing is written, and only
// near the limit is the query written out (names compressed) to measure it.
bool ask_within(Message& m, std::size_t& size, Question q) {
    const std::size_t more = most_bytes(q);
    m.questions.push_back(std::move(q));
    if (size + more <= kMaxQuery) {
        size += more;
        return true;
    }
    if (const std::size_t exact = write(m).size(); exact <= kMaxQuery) {
        size = exact;
        return true;
    }
    m.questions.pop_back();
    return false;
}

// The browse's IPv4 socket, opened without Asio so that the first question can go out on it
// before the io_context is made; -1 when it doesn't open.
int open_v4() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int hops = 255;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof hops) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The query to 224.0.0.251 from each IPv4 address of each interface.
void send_v4(int fd, const std::vector<platform::MulticastInterface>& interfaces,
             const std::vector<std::uint8_t>& bytes) {
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(kPort);
    group.sin_addr.s_addr = htonl(0xE00000FB); // 224.0.0.251
    for (const auto& i : interfaces)
        for (const std::string& text : i.ipv4) {
            in_addr from{};
            if (::inet_pton(AF_INET, text.c_str(), &from) == 1 &&
                ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &from, sizeof from) == 0)
                ::sendto(fd, bytes.data(), bytes.size(), 0,
                         reinterpret_cast<const sockaddr*>(&group), sizeof group);
        }
}

} // namespace

struct Browser::Impl {
    asio::io_context io;
    udp::socket v4{io};
    udp::socket v6{io};
    asio::steady_timer timer{io};
    asio::steady_timer settle{io};
    asio::steady_timer later6{io};
    std::thread thread;
    Name type;
    std::vector<platform::MulticastInterface> interfaces;
    std::array<std::uint8_t, 9000> buffer4{}, buffer6{};
    udp::endpoint from4, from6;
    std::chrono::steady_clock::time_point started;
    // The IPv6 copies still to go, each with when it goes.
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::vector<std::uint8_t>>>
        pending6;

    // The io thread's own; instances and hosts by their names' keys.
    std::string type_key;
    AnswerReader reader;
    std::string key; // the record's name being looked up, kept for its buffer
    std::map<std::string, Instance, std::less<>> instances;
    std::map<std::string, Host, std::less<>> hosts;

    std::mutex lock; // guards the queue and `ended`
    std::condition_variable ready;
    std::deque<Resolved> queue;
    bool ended = false;

    void send4(const std::vector<std::uint8_t>& bytes) {
        send_v4(v4.native_handle(), interfaces, bytes);
    }
    void send6(const std::vector<std::uint8_t>& bytes) {
        boost::system::error_code ec;
        for (const auto& i : interfaces)
            if (i.ipv6 && v6.is_open()) {
                v6.set_option(asio::ip::multicast::outbound_interface(i.index), ec);
                if (!ec) v6.send_to(asio::buffer(bytes), multicast_v6(i.index), 0, ec);
            }
    }
    // Over IPv4 at once, over IPv6 kIpv6After later.
    void send(const Message& m) {
        std::vector<std::uint8_t> bytes = write(m);
        send4(bytes);
        send6_later(std::move(bytes));
    }
    void send6_later(std::vector<std::uint8_t> bytes) {
        if (!v6.is_open()) return;
        pending6.emplace_back(std::chrono::steady_clock::now() + kIpv6After, std::move(bytes));
        if (pending6.size() == 1) next6();
    }
    void next6() {
        later6.expires_at(pending6.front().first);
        later6.async_wait([this](boost::system::error_code ec) {
            if (ec) return;
            send6(pending6.front().second);
            pending6.pop_front();
            if (!pending6.empty()) next6();
        });
    }

    // The questions still open, as many as fit one packet: the type's PTR on a round, and what
    // each instance heard of lacks; between the rounds (fresh) only what was never asked.
    Message questions(bool round) {
        Message m;
        std::size_t size = 12; // the header
        if (round) ask_within(m, size, {type, type::ptr, false});
        for (auto& [key, instance] : instances) {
            if (instance.resolved) continue;
            if ((round || !instance.asked_records) && (!instance.srv || !instance.txt)) {
                if (!instance.srv && !ask_within(m, size, {instance.name, type::srv, false})) break;
                if (!instance.txt && !ask_within(m, size, {instance.name, type::txt, false})) break;
                instance.asked_records = true;
            }
            if (instance.srv && !hosts.count(instance.host_key) &&
                (round || !instance.asked_host)) {
                if (!ask_within(m, size, {instance.host, type::a, false}) ||
                    !ask_within(m, size, {instance.host, type::aaaa, false}))
                    break;
                instance.asked_host = true;
            }
        }
        return m;
    }

    void round(std::size_t n) {
        send(questions(true));
        next_round(n);
    }
    void next_round(std::size_t n) {
        if (n + 1 >= kRounds.size()) return;
        timer.expires_at(started + kRounds[n + 1]);
        timer.async_wait([this, n](boost::system::error_code ec) {
            if (!ec) round(n + 1);
        });
    }

    // Whether the name is one a known instance's SRV points at.
    bool wanted_host(const std::string& key) const {
        return std::any_of(instances.begin(), instances.end(), [&](const auto& entry) {
            return entry.second.srv && entry.second.host_key == key;
        });
    }

    // Whether the key is one label and then the type: an instance's name.
    bool instance_key(const std::string& key) const {
        return key.size() > type_key.size() &&
               std::size_t(std::uint8_t(key[0])) + 1 + type_key.size() == key.size() &&
               key.ends_with(type_key);
    }

    // The instances' records; the addresses come after (learn_address), for their SRV targets.
    void learn(const AnswerRecord& r) {
        if (r.type != type::ptr && r.type != type::srv && r.type != type::txt) return;
        reader.key(r.name, key);
        if (r.type == type::ptr) {
            if (key != type_key) return;
            reader.key(reader.target(r), key);
            if (!instances.contains(key) && r.ttl > 0 && instances.size() < kMaxInstances)
                instances[key].name = reader.name(reader.target(r));
            return;
        }
        auto it = instances.find(key);
        if (it == instances.end()) {
            // An answer can bring the SRV or TXT before the PTR, in its additionals.
            if (!instance_key(key) || instances.size() >= kMaxInstances) return;
            it = instances.try_emplace(key).first;
            it->second.name = reader.name(r.name);
        }
        Instance& instance = it->second;
        if (instance.resolved) return;
        if (r.type == type::srv) {
            reader.key(reader.target(r), key);
            if (!instance.srv || instance.host_key != key) {
                instance.host = reader.name(reader.target(r));
                instance.host_key = key;
            }
            instance.srv = true;
            instance.port = reader.port(r);
        } else {
            instance.txt = reader.texts(r);
        }
    }

    void learn_address(const AnswerRecord& r) {
        if (r.type != type::a && r.type != type::aaaa) return;
        reader.key(r.name, key);
        auto it = hosts.find(key);
        if (it == hosts.end()) {
            if (hosts.size() >= kMaxUnnamedHosts && !wanted_host(key)) return;
            it = hosts.try_emplace(key).first;
        }
        if (r.type == type::a)
            add_unique(it->second.ipv4, reader.data(r));
        else
            add_unique(it->second.ipv6, reader.data(r));
    }

    void handle(std::span<const std::uint8_t> bytes) {
        if (!reader.read(bytes)) return;
        for (const AnswerRecord& r : reader.records())
            learn(r);
        for (const AnswerRecord& r : reader.records())
            learn_address(r);
        bool lacking = false;
        std::vector<Resolved> done;
        for (auto& [key, instance] : instances) {
            if (instance.resolved) continue;
            const auto host = instance.srv ? hosts.find(instance.host_key) : hosts.end();
            if (!instance.txt || host == hosts.end() ||
                (host->second.ipv4.empty() && host->second.ipv6.empty())) {
                lacking = true;
                continue;
            }
            instance.resolved = true;
            Resolved out;
            out.name = instance.name.front() + "." + dotted(type);
            out.ipv4 = texts_of(host->second.ipv4);
            out.ipv6 = texts_of(host->second.ipv6);
            out.port = instance.port;
            for (const std::string& t : *instance.txt) {
                if (t.empty()) continue;
                const auto eq = t.find('=');
                if (eq == std::string::npos)
                    out.txt.emplace_back(t, std::nullopt);
                else
                    out.txt.emplace_back(t.substr(0, eq), t.substr(eq + 1));
            }
            done.push_back(std::move(out));
        }
        if (!done.empty()) {
            {
                std::lock_guard guard(lock);
                std::move(done.begin(), done.end(), std::back_inserter(queue));
            }
            ready.notify_all();
        }
        // Only what was never asked (the rounds ask the rest again), once the answer has settled:
        // each packet that comes puts the questions off again.
        if (lacking) {
            settle.expires_after(kSettle);
            settle.async_wait([this](boost::system::error_code ec) {
                if (ec) return;
                const Message fresh = questions(false);
                if (!fresh.questions.empty()) send(fresh);
            });
        }
    }

    void receive4() {
        v4.async_receive_from(asio::buffer(buffer4), from4,
                              [this](boost::system::error_code ec, std::size_t n) {
                                  if (ec == asio::error::operation_aborted) return;
                                  if (!ec) handle({buffer4.data(), n});
                                  receive4();
                              });
    }
    void receive6() {
        v6.async_receive_from(asio::buffer(buffer6), from6,
                              [this](boost::system::error_code ec, std::size_t n) {
                                  if (ec == asio::error::operation_aborted) return;
                                  if (!ec) handle({buffer6.data(), n});
                                  receive6();
                              });
    }
};

Browser::Browser(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<Browser> Browser::start(const std::string& type) {
    if (switched_off()) return nullptr;
    // The first question goes out from here over IPv4, as soon as it can (before the io_context
    // and the rest are made); its IPv6 copy (where the machine has IPv6: the browse goes on over
    // IPv4 without) and the answers wait for the thread.
    const auto started = std::chrono::steady_clock::now();
    Name name = name_of(type);
    auto interfaces = platform::ipv4_multicast_interfaces();
    const int fd = open_v4();
    if (fd < 0) return nullptr;
    Message question;
    question.questions.push_back({name, type::ptr, false});
    const std::vector<std::uint8_t> first = write(question);
    send_v4(fd, interfaces, first);

    auto impl = std::make_shared<Impl>();
    Impl* raw = impl.get();
    boost::system::error_code ec;
    raw->v4.assign(udp::v4(), fd, ec);
    if (ec) {
        ::close(fd);
        return nullptr;
    }
    raw->started = started;
    raw->type = std::move(name);
    raw->type_key = key_of(raw->type);
    raw->interfaces = std::move(interfaces);
    platform::add_ipv6_multicast_interfaces(raw->interfaces);
    raw->v6.open(udp::v6(), ec);
    if (!ec) platform::close_on_exec(raw->v6.native_handle());
    if (!ec) raw->v6.set_option(asio::ip::v6_only(true), ec);
    if (!ec) raw->v6.set_option(asio::ip::multicast::hops(255), ec);
    if (!ec) raw->v6.bind(udp::endpoint(asio::ip::address_v6::any(), 0), ec);
    if (ec) raw->v6.close(ec);
    raw->send6_later(first);
    raw->next_round(0);
    raw->receive4();
    if (raw->v6.is_open()) raw->receive6();
    raw->thread = std::thread([raw] { raw->io.run(); });
    return std::unique_ptr<Browser>(new Browser(std::move(impl)));
}

Browser::~Browser() {
    shutdown();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::optional<Resolved> Browser::next(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock guard(impl_->lock);
    impl_->ready.wait_until(guard, deadline, [&] { return impl_->ended || !impl_->queue.empty(); });
    if (impl_->queue.empty()) return std::nullopt;
    Resolved out = std::move(impl_->queue.front());
    impl_->queue.pop_front();
    return out;
}

void Browser::shutdown() {
    {
        std::lock_guard guard(impl_->lock);
        if (impl_->ended) return;
        impl_->ended = true;
        impl_->ready.notify_all();
    }
    impl_->io.stop();
}

} // namespace vt::mdns
