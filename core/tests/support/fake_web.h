// Fake web services for tests: cpp-httplib servers on 127.0.0.1 (port chosen by the system),
// over http or over https with a certificate of a test CA made at test time. Handlers see a
// plain request and fill a plain answer (on_get, on_post); a test that needs more of
// cpp-httplib includes <httplib.h> itself and registers on routes(). This header stays free
// of cpp-httplib, whose 145 thousand lines would otherwise be parsed by every test.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace vt::test {

// What a handler sees of a request.
struct WebRequest {
    std::string method;
    std::string path;
    std::string body;
    std::multimap<std::string, std::string> headers; // names as sent
    std::multimap<std::string, std::string> params;  // query and form fields
    // The first header of this name (case-blind), or "".
    std::string header(const std::string& name) const;
    // The first query or form field of this name, or "".
    std::string param(const std::string& name) const;
};

// What a handler answers: the status, and a body of content_type when the type is not empty.
// cpp-httplib compresses a plain "application/json" answer with Brotli at its slowest setting,
// on the test's own CPU, whenever the client accepts it: a big answer then takes longer than all
// the client does with it. The same type with its charset named goes as it is, so the fakes'
// JSON answers are sent with this type.
inline constexpr std::string_view kUncompressedJson = "application/json; charset=utf-8";

struct WebAnswer {
    int status = 200;
    std::string body;
    std::string content_type;
    std::multimap<std::string, std::string> headers;
    void set(std::string text, std::string type) {
        body = std::move(text);
        content_type = std::move(type);
    }
};

using WebHandler = std::function<void(const WebRequest&, WebAnswer&)>;

// The test CA and the server certificate for 127.0.0.1, made once per process with openssl.
struct TestCertificates {
    std::string ca_file;
    std::string cert_file;
    std::string key_file;
};
const TestCertificates& test_certificates();

class FakeServer {
  public:
    enum class Scheme { Http, Https };
    explicit FakeServer(Scheme scheme = Scheme::Http);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Register handlers here, before start(); the path is a regular expression.
    void on_get(const std::string& path, WebHandler handler);
    void on_post(const std::string& path, WebHandler handler);
    // cpp-httplib's own server, for a test that includes <httplib.h>.
    httplib::Server& routes() { return *server_; }
    void start();
    void stop();
    // "http://127.0.0.1:<port>" (or https).
    std::string base() const;
    int port() const { return port_; }

  private:
    Scheme scheme_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

// A fresh folder in the private test folder, removed at process exit.
std::string temp_folder(const std::string& name);

} // namespace vt::test
