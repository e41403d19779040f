// Fake web services for tests: cpp-httplib servers on 127.0.0.1 (port chosen by the system),
// over http or over https with a certificate of a test CA made at test time.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace vt::test {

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

    // Register handlers here, before start().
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
