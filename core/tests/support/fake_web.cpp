#include "support/fake_web.h"
#include "support/scratch.h"

#include <httplib.h>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace vt::test {
namespace fs = std::filesystem;

// The root is made on the first call; every call then empties and recreates root/name, so asking
// twice for one name deletes what the first caller put there.
std::string temp_folder(const std::string& name) {
    static const fs::path root = [] {
        std::string tmpl = (private_root() / "web-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("no folder for the test web services");
        // Static so that the captureless lambda std::atexit needs can reach it. The handler is
        // registered after the path is constructed, so it runs before the path is destroyed.
        static const fs::path made = tmpl;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(made, ec);
        });
        return made;
    }();
    const auto dir = root / name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir.string();
}

const TestCertificates& test_certificates() {
    static const TestCertificates certs = [] {
        const std::string dir = temp_folder("certificates");
        TestCertificates c{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
        const std::vector<std::string> ec{"-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:prime256v1", "-nodes"};
        std::vector<std::string> ca{"openssl", "req", "-x509"};
        ca.insert(ca.end(), ec.begin(), ec.end());
        ca.insert(ca.end(), {"-keyout", dir + "/ca.key", "-out", c.ca_file, "-days", "2", "-subj",
                             "/CN=Vantrel Test CA"});
        std::vector<std::string> server{"openssl", "req", "-x509"};
        server.insert(server.end(), ec.begin(), ec.end());
        server.insert(server.end(), {"-keyout", c.key_file, "-out", c.cert_file, "-days", "2",
                                     "-subj", "/CN=127.0.0.1", "-CA", c.ca_file, "-CAkey",
                                     dir + "/ca.key", "-addext", "subjectAltName=IP:127.0.0.1",
                                     "-addext", "basicConstraints=critical,CA:FALSE"});
        // The CA goes first because the second command reads its certificate and key; || skips
        // that command when the first fails.
        if (run_program(ca, Output::quiet) != 0 || run_program(server, Output::quiet) != 0)
            throw std::runtime_error("openssl could not make the test certificates");
        return c;
    }();
    return certs;
}

FakeServer::FakeServer(Scheme scheme) : scheme_(scheme) {
    if (scheme == Scheme::Https) {
        const auto& c = test_certificates();
        server_ = std::make_unique<httplib::SSLServer>(c.cert_file.c_str(), c.key_file.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // Small answers go out at once instead of waiting on the client's delayed acknowledgement.
    server_->set_tcp_nodelay(true);
    // Clients keep connections open; let them, and let the server stop soon after.
    server_->set_keep_alive_max_count(1000000);
    server_->set_keep_alive_timeout(1);
}

FakeServer::~FakeServer() {
    stop();
}

void FakeServer::start() {
    // cpp-httplib hands the listening socket out only to its options callback.
    socket_t listener = INVALID_SOCKET;
    server_->set_socket_options([&listener](socket_t sock) {
        httplib::default_socket_options(sock);
        listener = sock;
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    // The callback above refers to a local of this function, so it is replaced once the bind has
    // used it.
    server_->set_socket_options(httplib::default_socket_options);
    if (port_ <= 0) throw std::runtime_error("the fake server could not listen");
    // Queue new connections as a real server does. cpp-httplib listens with a backlog of 5, so
    // a burst of new connections overflows it and each dropped one waits 1 s for its resend.
    if (::listen(listener, SOMAXCONN) != 0)
        throw std::runtime_error("the fake server could not widen its queue");
    // listen_after_bind() blocks until the server stops, hence the thread. The loop below holds
    // the caller until the server runs.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Does nothing before start() or on a second call, as a joined thread is no longer joinable. The
// destructor needs the join: destroying a joinable std::thread ends the process.
void FakeServer::stop() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string WebRequest::header(const std::string& name) const {
    const auto lower = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    // The map compares names by exact spelling, so a key lookup for "content-type" would miss
    // "Content-Type"; the scan lowers the ASCII letters of both.
    for (const auto& [key, value] : headers)
        if (lower(key) == lower(name)) return value;
    return {};
}

std::string WebRequest::param(const std::string& name) const {
    const auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
}

namespace {

// cpp-httplib calls the result on its worker threads, so handlers that share state must lock it.
httplib::Server::Handler adapt(WebHandler handler) {
    return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        WebRequest request{req.method, req.path, req.body, {}, {}};
        request.headers.insert(req.headers.begin(), req.headers.end());
        request.params.insert(req.params.begin(), req.params.end());
        WebAnswer answer;
        handler(request, answer);
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers)
            res.set_header(name, value);
        // Without a content type the body is dropped and only the status and headers go out.
        if (!answer.content_type.empty())
            res.set_content(answer.body, answer.content_type == "application/json"
                                             ? std::string(kUncompressedJson)
                                             : answer.content_type);
    };
}

} // namespace

void FakeServer::on_get(const std::string& path, WebHandler handler) {
    server_->Get(path, adapt(std::move(handler)));
}

void FakeServer::on_post(const std::string& path, WebHandler handler) {
    server_->Post(path, adapt(std::move(handler)));
}

// The port is 0 until start() has bound one, so ask for this afterwards.
std::string FakeServer::base() const {
    return (scheme_ == Scheme::Https ? "https://127.0.0.1:" : "http://127.0.0.1:") +
           std::to_string(port_);
}

} // namespace vt::test
