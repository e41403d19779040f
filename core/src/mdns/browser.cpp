#include "mdns/browser.h"

#include "mdns/packet.h"
#include "mdns/socket.h"
#include "platform/lan_address.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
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
// What a host on the network can make a browse hold and send: instances, addresses of each, and
// the size of one query (the largest UDP payload of an Ethernet frame).
constexpr std::size_t kMaxInstances = 32;
constexpr std::size_t kMaxAddresses = 8;
// A host no SRV names yet is kept while fewer hosts than this are known: a long answer can bring
// a host's address a packet ahead of the SRV that points at it.
constexpr std::size_t kMaxUnnamedHosts = 2 * kMaxInstances;
constexpr std::size_t kMaxQuery = 1472;

// The labels lower-cased (ASCII only, as names compare), each ended by a NUL. Made for every
// record of every answer: one string, no copy a label.
std::string key_of(const Name& name) {
    std::size_t size = 0;
    for (const std::string& label : name)
        size += label.size() + 1;
    std::string key(size, '\0');
    char* out = key.data();
    for (const std::string& label : name) {
        for (const char c : label)
            *out++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        ++out; // the NUL
    }
    return key;
}

struct Instance {
    Name name;
    std::optional<Record> srv;
    std::string host_key; // key_of the SRV's target
    std::optional<std::vector<std::string>> txt;
    bool resolved = false;
    // What was asked of it outside the rounds: its records, its host's addresses. Each is asked
    // so once, when first heard of; after that only the rounds ask again.
    bool asked_records = false;
    bool asked_host = false;
};

struct Host {
    std::vector<std::string> ipv4;
    std::vector<std::string> ipv6;
};

void add_unique(std::vector<std::string>& list, std::string text) {
    if (list.size() < kMaxAddresses && std::find(list.begin(), list.end(), text) == list.end())
        list.push_back(std::move(text));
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

} // namespace

struct Browser::Impl {
    asio::io_context io;
    udp::socket v4{io};
    udp::socket v6{io};
    asio::steady_timer timer{io};
    asio::steady_timer settle{io};
    std::thread thread;
    Name type;
    std::vector<platform::MulticastInterface> interfaces;
    std::array<std::uint8_t, 9000> buffer4{}, buffer6{};
    udp::endpoint from4, from6;
    std::chrono::steady_clock::time_point started;

    // The io thread's own.
    std::map<std::string, Instance> instances;
    std::map<std::string, Host> hosts;

    std::mutex lock; // guards the queue and `ended`
    std::condition_variable ready;
    std::deque<Resolved> queue;
    bool ended = false;

    void send4(const std::vector<std::uint8_t>& bytes) {
        boost::system::error_code ec;
        for (const auto& i : interfaces)
            for (const std::string& text : i.ipv4) {
                const auto address = asio::ip::make_address_v4(text, ec);
                if (ec) continue;
                v4.set_option(asio::ip::multicast::outbound_interface(address), ec);
                if (!ec) v4.send_to(asio::buffer(bytes), multicast_v4(), 0, ec);
            }
    }
    void send6(const std::vector<std::uint8_t>& bytes) {
        boost::system::error_code ec;
        for (const auto& i : interfaces)
            if (i.ipv6 && v6.is_open()) {
                v6.set_option(asio::ip::multicast::outbound_interface(i.index), ec);
                if (!ec) v6.send_to(asio::buffer(bytes), multicast_v6(i.index), 0, ec);
            }
    }
    void send(const Message& m) {
        const std::vector<std::uint8_t> bytes = write(m);
        send4(bytes);
        send6(bytes);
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
                if (!ask_within(m, size, {instance.srv->target, type::a, false}) ||
                    !ask_within(m, size, {instance.srv->target, type::aaaa, false}))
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

    // The instances' records; the addresses come after (learn_address), for their SRV targets.
    void learn(const Record& r) {
        if (r.type == type::ptr && same_name(r.name, type)) {
            const std::string key = key_of(r.target);
            if (!instances.count(key) && r.ttl > 0 && instances.size() < kMaxInstances)
                instances[key].name = r.target;
            return;
        }
        const std::string key = key_of(r.name);
        if (r.type == type::srv || r.type == type::txt) {
            auto it = instances.find(key);
            if (it == instances.end()) {
                // An answer can bring the SRV or TXT before the PTR, in its additionals.
                if (r.name.size() != type.size() + 1 ||
                    !same_name(Name(r.name.begin() + 1, r.name.end()), type) ||
                    instances.size() >= kMaxInstances)
                    return;
                it = instances.try_emplace(key).first;
                it->second.name = r.name;
            }
            if (r.type == type::srv) {
                it->second.srv = r;
                it->second.host_key = key_of(r.target);
            }
            if (r.type == type::txt) it->second.txt = r.texts;
        }
    }

    void learn_address(const Record& r) {
        if (r.type != type::a && r.type != type::aaaa) return;
        const std::string key = key_of(r.name);
        if (!hosts.count(key) && hosts.size() >= kMaxUnnamedHosts && !wanted_host(key)) return;
        if (r.type == type::a) {
            const auto bytes = asio::ip::address_v4::bytes_type{r.address[0], r.address[1],
                                                                r.address[2], r.address[3]};
            add_unique(hosts[key].ipv4, asio::ip::address_v4(bytes).to_string());
        } else if (r.type == type::aaaa) {
            asio::ip::address_v6::bytes_type bytes;
            std::copy(r.address.begin(), r.address.end(), bytes.begin());
            add_unique(hosts[key].ipv6, asio::ip::address_v6(bytes).to_string());
        }
    }

    void handle(std::span<const std::uint8_t> bytes) {
        const auto m = read(bytes);
        if (!m || !m->response()) return;
        for (const auto* list : {&m->answers, &m->authorities, &m->additionals})
            for (const Record& r : *list)
                learn(r);
        for (const auto* list : {&m->answers, &m->authorities, &m->additionals})
            for (const Record& r : *list)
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
            out.ipv4 = host->second.ipv4;
            out.ipv6 = host->second.ipv6;
            out.port = instance.srv->port;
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
    auto impl = std::make_shared<Impl>();
    Impl* raw = impl.get();
    raw->type = name_of(type);
    raw->interfaces = platform::ipv4_multicast_interfaces();
    boost::system::error_code ec;
    raw->v4.open(udp::v4(), ec);
    if (!ec) raw->v4.set_option(asio::ip::multicast::hops(255), ec);
    if (!ec) raw->v4.bind(udp::endpoint(asio::ip::address_v4::any(), 0), ec);
    if (ec) return nullptr;
    // The first question goes out from here, over IPv4 as soon as it can, then over IPv6 where
    // the machine has it (the browse goes on over IPv4 without), while the thread starts: the
    // answers wait in the sockets.
    raw->started = std::chrono::steady_clock::now();
    const std::vector<std::uint8_t> first = write(raw->questions(true));
    raw->send4(first);
    platform::add_ipv6_multicast_interfaces(raw->interfaces);
    raw->v6.open(udp::v6(), ec);
    if (!ec) raw->v6.set_option(asio::ip::v6_only(true), ec);
    if (!ec) raw->v6.set_option(asio::ip::multicast::hops(255), ec);
    if (!ec) raw->v6.bind(udp::endpoint(asio::ip::address_v6::any(), 0), ec);
    if (ec) raw->v6.close(ec);
    raw->send6(first);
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
