/*
 * Makes one service known over IPv4 multicast DNS and answers questions about it. create() opens
 * the socket and starts a thread that runs all the network work; add() hands that thread the
 * service, once. It probes for the names, renames on a conflict, announces twice and from then on
 * answers, until shutdown() says goodbye and closes the socket. Incoming packets take one path
 * through handle(): responses matter while probing, questions once announced. Callers on other
 * threads share just a few fields with it, under a mutex.
 */
#include "mdns/responder.h"

#include "mdns/packet.h"
#include "mdns/socket.h"

#include "runtime/text.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <charconv>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace vt::mdns {
namespace asio = boost::asio;
using asio::ip::udp;
using namespace std::chrono_literals;

namespace {

// In seconds. The records that depend on the host, SRV and A, get the short life, PTR and TXT the
// long one. The last is a ceiling for askers outside multicast DNS, who won't hear later changes.
constexpr std::uint32_t kHostTtl = 120;
constexpr std::uint32_t kServiceTtl = 4500;
constexpr std::uint32_t kLegacyTtl = 10;
constexpr int kProbes = 3;
constexpr auto kProbeGap = 250ms;
constexpr auto kAnnounceGap = 1s;
// A record is multicast at most once in this time (RFC 6762 §6), the answer to a probe for one
// of our names once in a quarter of it: a prober asks three times, 250 ms apart.
constexpr auto kMulticastGap = 1s;
constexpr auto kProbeAnswerGap = 250ms;

// "Name (n)" → n, else 1.
int instance_number(const std::string& name, std::string& base) {
    // Set before the tests, so each early return of 1 leaves the whole name as the base.
    base = name;
    if (name.size() < 4 || name.back() != ')') return 1;
    const auto open = name.rfind(" (");
    if (open == std::string::npos) return 1;
    int n = 0;
    const char* first = name.data() + open + 2;
    const char* last = name.data() + name.size() - 1;
    auto [end, ec] = std::from_chars(first, last, n);
    // The digits must fill the brackets and give at least 2. "Den (2)" splits into "Den" and 2,
    // while "Den (1)", "Den (2a)" and a number too big for an int stay whole.
    if (ec != std::errc() || end != last || n < 2) return 1;
    base = name.substr(0, open);
    return n;
}

std::vector<std::string> txt_strings(const Service& s) {
    std::vector<std::string> out;
    for (const auto& [key, value] : s.txt)
        out.push_back(key + "=" + value);
    return out;
}

// A record's name and type, whatever the case of the name.
std::string record_key(const Record& r) {
    // The type is part of the key because SRV and TXT share the instance's name. The data is not,
    // so a record counts as the same whatever it holds.
    std::string key = std::to_string(r.type) + " ";
    return key + text::ascii_lower(dotted(r.name));
}

// Checks the limits a reader of our packets will apply, before the Writer could cut a label short.
// An empty label is refused because its length byte, 0, would end the name early. The count starts
// at 1 for the closing 0: "den.local." takes 1 + 4 + 6 = 11.
bool fits_dns(const Name& name) {
    std::size_t wire = 1;
    for (const std::string& label : name) {
        if (label.empty() || label.size() > 63) return false;
        wire += 1 + label.size();
    }
    return wire <= 255;
}

} // namespace

// "Den" becomes "Den (2)" and then "Den (3)", so repeated conflicts count up instead of piling up
// suffixes.
std::string next_instance(const std::string& instance) {
    std::string base;
    const int n = instance_number(instance, base);
    return base + " (" + std::to_string(n + 1) + ")";
}

std::string next_host(const std::string& host) {
    // Only the first label changes: "den.local." becomes "den-2.local.", then "den-3.local.".
    // "pi-1.local." becomes "pi-1-2.local.", as a number under 2 is taken as part of the name. The
    // result ends in a dot even if the input didn't.
    Name name = name_of(host);
    if (name.empty()) return host;
    std::string& label = name.front();
    const auto dash = label.rfind('-');
    int n = 1;
    if (dash != std::string::npos && dash + 1 < label.size()) {
        // from_chars also succeeds on "2a", leaving 2 in n, so the end is checked and n is put
        // back to 1 when the number isn't the whole tail.
        auto [end, ec] = std::from_chars(label.data() + dash + 1, label.data() + label.size(), n);
        if (ec == std::errc() && end == label.data() + label.size() && n >= 2)
            label.resize(dash);
        else
            n = 1;
    }
    label += "-" + std::to_string(n + 1);
    return dotted(name);
}

struct Responder::Impl {
    // Declared before the socket and the timer, which use it, so it is built first and destroyed
    // last.
    asio::io_context io;
    udp::socket socket{io};
    asio::steady_timer timer{io};
    std::thread thread;
    // One receive is pending at a time, so one sender and one buffer are enough. Both hold good
    // until receive() is called again.
    udp::endpoint from;
    std::array<std::uint8_t, 9000> buffer{};

    mutable std::mutex lock; // guards the fields below against the API's threads
    // Set once by add(). After that only the io thread changes it, under the lock, which is why
    // that thread may read it without locking.
    std::optional<Service> service;
    // True from add() until the wait after the last probe has passed.
    bool probing = false;
    // Raised by check_conflict() and acted on when probe() next runs, so a rename waits for the
    // running gap to end.
    bool conflict = false;
    bool done = false; // announced
    // Never cleared: a responder that was shut down takes no new service, and a second shutdown()
    // returns at once.
    bool down = false;

    // The io thread's own: set once the service is on, and its names, made when it is added or
    // renamed.
    bool active = false;
    bool spoken = false; // an announcement went out, so a goodbye is owed
    Name type, instance, host;
    asio::ip::address_v4 address;
    std::map<std::string, std::chrono::steady_clock::time_point> multicast_at; // by record_key

    // For packets that went to the group only. A reply sent to one asker leaves other hosts
    // uninformed and must not hold back a multicast.
    void note_multicast(const Message& m) {
        const auto now = std::chrono::steady_clock::now();
        for (const auto* list : {&m.answers, &m.additionals})
            for (const Record& r : *list)
                multicast_at[record_key(r)] = now;
    }

    // Takes out the records multicast less than a second ago.
    // Leaves out what was multicast less than gap ago.
    void pace(Message& m, std::chrono::milliseconds gap) const {
        const auto now = std::chrono::steady_clock::now();
        // A record multicast 600 ms ago is held back under a gap of 1 s and let through under one
        // of 250 ms. One never multicast always passes.
        const auto recent = [&](const Record& r) {
            auto it = multicast_at.find(record_key(r));
            return it != multicast_at.end() && now - it->second < gap;
        };
        std::erase_if(m.answers, recent);
        std::erase_if(m.additionals, recent);
    }

    // The order PTR, SRV, TXT, A is relied on by answer(), which picks them by index. scale_ttl is
    // a ceiling and not a factor: UINT32_MAX keeps the full times, 10 brings all of them to 10,
    // and 0 makes a goodbye. The service must be set.
    std::vector<Record> records(std::uint32_t scale_ttl) const {
        const auto ttl = [&](std::uint32_t t) { return std::min(t, scale_ttl); };
        const Service& s = *service;
        return {ptr_record(type, instance, ttl(kServiceTtl)),
                srv_record(instance, host, s.port, ttl(kHostTtl)),
                txt_record(instance, txt_strings(s), ttl(kServiceTtl)),
                a_record(host, address.to_bytes(), ttl(kHostTtl))};
    }

    void send(const Message& m, const udp::endpoint& to) {
        const std::vector<std::uint8_t> bytes = write(m);
        // A failed send is dropped. Without ec the call would throw inside a handler, and an
        // exception that leaves the io thread ends the program.
        boost::system::error_code ec;
        socket.send_to(asio::buffer(bytes), to, 0, ec);
    }

    // Needs type set and the lock held. The instance goes in as a single label, so a dot in it
    // stays part of the name, while the host is split at its dots.
    void rename_names() {
        instance = name_of(dotted(type));
        instance.insert(instance.begin(), service->instance);
        host = name_of(service->host);
    }

    // Probe, wait, probe…; a conflict renames and starts over; then the two announcements.
    void probe(int sent) {
        // Looked at before the count, so a conflict heard in the gap after the third probe still
        // stops the announcement.
        if (conflict) {
            conflict = false;
            std::lock_guard guard(lock);
            if (conflict_instance) service->instance = next_instance(service->instance);
            if (conflict_host) service->host = next_host(service->host);
            conflict_instance = conflict_host = false;
            rename_names();
            // A new name has to pass all the probes itself. If the conflict came after the second
            // probe, the timer calls probe(2), and this makes it the first probe of the new name.
            sent = 0;
        }
        // Probes go out at 0, 250 and 500 ms, and this is reached at 750 ms if nobody objected.
        if (sent == kProbes) {
            {
                std::lock_guard guard(lock);
                probing = false;
            }
            announce(0);
            return;
        }
        Message m;
        // Type ANY draws out whoever uses the name for any kind of record, and the QU bit asks for
        // the reply to come straight here.
        m.questions.push_back({instance, type::any, true});
        m.questions.push_back({host, type::any, true});
        // The authority section shows what we mean to claim, which is also how probes_our_name()
        // knows a probe from a plain question. The PTR is left out because its name is shared and
        // can't be claimed.
        for (Record& r : records(UINT32_MAX))
            if (r.type != type::ptr) m.authorities.push_back(std::move(r));
        send(m, multicast_v4());
        timer.expires_after(kProbeGap);
        timer.async_wait([this, sent](boost::system::error_code ec) {
            // shutdown() cancels the timer, which calls this with an error, and the chain of
            // probes ends.
            if (!ec) probe(sent + 1);
        });
    }

    void announce(int sent) {
        Message m;
        m.flags = kResponseFlags;
        m.answers = records(UINT32_MAX);
        send(m, multicast_v4());
        // Counts against the pace too: a multicast question that arrives within a second of an
        // announcement gets no second copy.
        note_multicast(m);
        spoken = true;
        if (sent + 1 == 2) {
            std::lock_guard guard(lock);
            done = true;
            return;
        }
        timer.expires_after(kAnnounceGap);
        timer.async_wait([this, sent](boost::system::error_code ec) {
            if (!ec) announce(sent + 1);
        });
    }

    // Which of the two names clashed, so that probe() renames that one and leaves the other alone.
    bool conflict_instance = false;
    bool conflict_host = false;

    // Another host answering for one of our names with other data: while probing, a conflict.
    void check_conflict(const Message& m) {
        const std::vector<Record> ours = records(UINT32_MAX);
        for (const auto* list : {&m.answers, &m.additionals})
            for (const Record& r : *list) {
                // Any record under the instance name is looked at, but under the host name only A
                // records are.
                const bool on_instance = same_name(r.name, instance);
                const bool on_host = same_name(r.name, host) && r.type == type::a;
                if (!on_instance && !on_host) continue;
                // The life, the flush bit and the priorities aren't compared: a record with our
                // data is no conflict, whatever its remaining time. One field that differs, such
                // as another address for our host name, is enough for one.
                const bool same = std::any_of(ours.begin(), ours.end(), [&](const Record& o) {
                    return o.type == r.type && same_name(o.name, r.name) &&
                           same_name(o.target, r.target) && o.port == r.port &&
                           o.texts == r.texts && o.address == r.address;
                });
                if (same) continue; // our own packet, looped back
                conflict = true;
                conflict_instance = conflict_instance || on_instance;
                conflict_host = conflict_host || on_host;
            }
    }

    // A probe for one of our unique names (RFC 6762 §8.2): a question of type ANY for the
    // instance or the host name, with an authority record of that name. A question for the
    // shared service type is never one, whatever its authority section holds.
    bool probes_our_name(const Message& q) const {
        for (const Question& question : q.questions) {
            if (question.type != type::any) continue;
            if (!same_name(question.name, instance) && !same_name(question.name, host)) continue;
            for (const Record& r : q.authorities)
                if (same_name(r.name, question.name)) return true;
        }
        return false;
    }

    void answer(const Message& q, const udp::endpoint& asker) {
        // A question from another port comes from a plain DNS resolver, not a multicast DNS host.
        // It gets an ordinary DNS reply, sent to it alone.
        const bool legacy = asker.port() != kPort;
        const std::vector<Record> ours = records(legacy ? kLegacyTtl : UINT32_MAX);
        const Record& ptr = ours[0];
        const Record& srv = ours[1];
        const Record& txt = ours[2];
        const Record& a = ours[3];
        static const Name meta = name_of("_services._dns-sd._udp.local.");
        Message m;
        m.flags = kResponseFlags;
        // Stays true only if each question we can answer has the QU bit. One that lacks it sends
        // the whole reply to the group, and questions about other names have no say.
        bool unicast = true;
        auto add = [](std::vector<Record>& list, const Record& r) {
            for (const Record& have : list)
                if (have.type == r.type && same_name(have.name, r.name)) return;
            list.push_back(r);
        };
        // A record the asker already holds with at least half its time left is left out.
        auto known = [&](const Record& r) {
            // With a life of 4500 s, an asker that still has 2250 s or more on its copy gets no
            // PTR, and one with 2000 s does.
            return std::any_of(q.answers.begin(), q.answers.end(), [&](const Record& k) {
                return k.type == r.type && same_name(k.name, r.name) &&
                       same_name(k.target, r.target) && k.ttl >= r.ttl / 2;
            });
        };
        for (const Question& question : q.questions) {
            const auto asks = [&](std::uint16_t t) {
                return question.type == t || question.type == type::any;
            };
            std::vector<Record> found;
            if (same_name(question.name, type) && asks(type::ptr)) {
                if (!known(ptr)) found.push_back(ptr);
            } else if (same_name(question.name, meta) && asks(type::ptr)) {
                // The meta name asks which service types exist, so the answer points to our type
                // and not to the instance.
                found.push_back(ptr_record(meta, type, ptr.ttl));
            } else if (same_name(question.name, instance)) {
                if (asks(type::srv)) found.push_back(srv);
                if (asks(type::txt)) found.push_back(txt);
            } else if (same_name(question.name, host) && asks(type::a)) {
                found.push_back(a);
            }
            if (found.empty()) continue;
            unicast = unicast && question.unicast;
            // An ordinary resolver expects its question repeated in the reply. Multicast DNS
            // replies go without.
            if (legacy) m.questions.push_back(question);
            for (const Record& r : found)
                add(m.answers, r);
        }
        if (m.answers.empty()) return;
        // What the asker will want next: SRV, TXT and the address with the PTR, the address
        // with the SRV.
        for (const Record& r : std::vector<Record>(m.answers)) {
            // The name is tested so that the answer about service types doesn't bring SRV and TXT
            // along.
            if (r.type == type::ptr && same_name(r.name, type)) {
                add(m.additionals, srv);
                add(m.additionals, txt);
            }
            if (r.type == type::ptr || r.type == type::srv) add(m.additionals, a);
        }
        // A question for SRV next to one for the PTR puts the SRV in both lists. It is kept as an
        // answer and sent once.
        std::erase_if(m.additionals, [&](const Record& r) {
            return std::any_of(m.answers.begin(), m.answers.end(), [&](const Record& x) {
                return x.type == r.type && same_name(x.name, r.name);
            });
        });
        if (legacy) {
            // The resolver matches replies by id. It would also read the flush bit as part of the
            // class, so the bit is cleared below.
            m.id = q.id;
            for (auto* list : {&m.answers, &m.additionals})
                for (Record& r : *list)
                    r.flush = false;
            send(m, asker);
        } else if (unicast) {
            send(m, asker);
        } else {
            // One host asking over and over must not make this one flood the network; a probe
            // for one of our names is answered sooner.
            pace(m, probes_our_name(q) ? kProbeAnswerGap : kMulticastGap);
            // Extras alone aren't worth a packet, even if pace() left some.
            if (m.answers.empty()) return;
            send(m, multicast_v4());
            note_multicast(m);
        }
    }

    void receive() {
        socket.async_receive_from(asio::buffer(buffer), from,
                                  [this](boost::system::error_code ec, std::size_t n) {
                                      // Closing the socket ends the loop here. Other errors belong
                                      // to one packet, and listening goes on.
                                      if (ec == asio::error::operation_aborted) return;
                                      if (!ec)
                                          handle(std::span<const std::uint8_t>(buffer.data(), n));
                                      // Comes after handle(), which still reads the buffer and the
                                      // sender that the next receive will overwrite.
                                      receive();
                                  });
    }

    void handle(std::span<const std::uint8_t> bytes) {
        const auto m = read(bytes);
        // Until add() has joined the group there are no names to compare with, so packets are
        // dropped.
        if (!m || !active) return;
        bool probing_now = false, announced_now = false;
        {
            // The flags are copied and the lock let go, so callers of instance() or host() don't
            // wait while an answer is built and sent.
            std::lock_guard guard(lock);
            probing_now = probing;
            announced_now = done;
        }
        if (m->response()) {
            if (probing_now) check_conflict(*m);
            return;
        }
        if (announced_now) answer(*m, from);
    }

    void goodbye() {
        if (!active || !spoken) return;
        Message m;
        m.flags = kResponseFlags;
        // A life of 0 tells listeners to forget the records now instead of keeping them until they
        // run out.
        m.answers = records(0);
        send(m, multicast_v4());
    }
};

Responder::Responder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<Responder> Responder::create() {
    if (switched_off()) return nullptr;
    auto impl = std::make_unique<Impl>();
    if (!open_shared_v4(impl->socket)) return nullptr;
    Impl* raw = impl.get();
    // Must come before the thread starts: run() returns as soon as it has nothing to wait for, and
    // the pending receive is what keeps it going.
    raw->receive();
    raw->thread = std::thread([raw] { raw->io.run(); });
    return std::unique_ptr<Responder>(new Responder(std::move(impl)));
}

Responder::~Responder() {
    shutdown();
    // The handlers hold plain pointers to the Impl, so the thread has to end before the Impl is
    // freed.
    if (impl_->thread.joinable()) impl_->thread.join();
}

bool Responder::add(Service service) {
    boost::system::error_code ec;
    const auto address = asio::ip::make_address_v4(service.address, ec);
    Name type = name_of(service.type);
    Name instance = type;
    instance.insert(instance.begin(), service.instance);
    // Everything is checked before any state changes, so a refused service leaves the responder
    // free for another add(). The type needs at least three labels, as in "_x._tcp.local.".
    if (ec || address.is_unspecified() || !fits_dns(instance) || !fits_dns(name_of(service.host)) ||
        service.port == 0 || type.size() < 3)
        return false;
    // Shared with the handler, which may still run after add() has stopped waiting.
    auto joined = std::make_shared<std::promise<bool>>();
    auto answer = joined->get_future();
    {
        // The test and the change happen under one lock, so of two threads adding at once just one
        // succeeds.
        std::lock_guard guard(impl_->lock);
        if (impl_->service || impl_->down) return false;
        impl_->service = std::move(service);
        impl_->probing = true;
    }
    Impl* impl = impl_.get();
    asio::post(impl->io, [impl, address, type = std::move(type), joined] {
        impl->type = type;
        impl->address = address;
        {
            std::lock_guard guard(impl->lock);
            impl->rename_names();
        }
        // Joining comes before the first probe, since without it the objections sent to the group
        // would not be heard.
        const bool ok = join_v4(impl->socket, address);
        joined->set_value(ok);
        if (!ok) return;
        impl->active = true;
        impl->probe(0);
    });
    // A failed or late join shuts the responder down for good. True means that probing has begun,
    // not that the names are won: announced() tells that, and they may still change until then.
    if (answer.wait_for(2s) != std::future_status::ready || !answer.get()) {
        shutdown();
        return false;
    }
    return true;
}

void Responder::shutdown() {
    {
        std::lock_guard guard(impl_->lock);
        if (impl_->down) return;
        impl_->down = true;
    }
    Impl* impl = impl_.get();
    auto sent = std::make_shared<std::promise<void>>();
    auto said = sent->get_future();
    asio::post(impl->io, [impl, sent] {
        // The goodbye needs the socket open, so closing comes last. The close then also ends the
        // pending receive.
        impl->timer.cancel();
        impl->goodbye();
        boost::system::error_code ec;
        impl->socket.close(ec);
        sent->set_value();
    });
    // stop() leaves queued handlers unrun, so the goodbye gets its chance first, for at most 2 s
    // in case the io thread is held up.
    said.wait_for(2s);
    impl->io.stop();
}

std::string Responder::instance() const {
    // Returns a copy taken under the lock, as a conflict may rename the service at that moment.
    // The name is empty before add().
    std::lock_guard guard(impl_->lock);
    return impl_->service ? impl_->service->instance : std::string();
}

std::string Responder::host() const {
    std::lock_guard guard(impl_->lock);
    return impl_->service ? impl_->service->host : std::string();
}

bool Responder::announced() const {
    std::lock_guard guard(impl_->lock);
    return impl_->done;
}

} // namespace vt::mdns
