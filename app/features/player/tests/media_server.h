// The real-libmpv tests' media server: a folder of test clips over HTTP on 127.0.0.1, with
// ranges; it can answer chosen clips with 404 and records the X-Probe header of each request.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vt::player::test {

class MediaServer {
  public:
    explicit MediaServer(const QString& folder) {
        server_.set_mount_point("/media", folder.toStdString());
        server_.set_pre_routing_handler(
            [this](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard l(lock_);
                if (req.has_header("X-Probe")) probes_.push_back(req.get_header_value("X-Probe"));
                if (missing_.count(req.path)) {
                    res.status = 404;
                    return httplib::Server::HandlerResponse::Handled;
                }
                return httplib::Server::HandlerResponse::Unhandled;
            });
        // A throttled clip: the whole file at a bounded rate, cut off when the server stops.
        server_.Get(
            "/slow/(.*)", [this, folder](const httplib::Request& req, httplib::Response& res) {
                const std::string path = folder.toStdString() + "/" + req.matches[1].str();
                auto body = std::make_shared<std::string>();
                if (FILE* f = std::fopen(path.c_str(), "rb")) {
                    char buffer[65536];
                    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                        body->append(buffer, n);
                    std::fclose(f);
                }
                const size_t rate = rate_;
                res.set_content_provider(
                    body->size(), "video/x-matroska",
                    [this, body, rate](size_t offset, size_t length, httplib::DataSink& sink) {
                        if (cut_) return false;
                        const size_t n = std::min(length, rate / 10);
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        return !cut_ && sink.write(body->data() + offset, n);
                    });
            });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop before the listening loop has begun is lost, and the join would never end.
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~MediaServer() { stop(); }
    // Goes away as a server pulled off the network does: transfers end, nothing answers.
    void stop() {
        cut_ = true;
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    // The address of a clip served at bytesPerSecond.
    QString slowUrl(const QString& name, size_t bytesPerSecond) {
        rate_ = bytesPerSecond;
        return QString("http://127.0.0.1:%1/slow/%2").arg(port_).arg(name);
    }
    QString url(const QString& name) const {
        return QString("http://127.0.0.1:%1/media/%2").arg(port_).arg(name);
    }
    void missing(const QString& name) {
        std::lock_guard l(lock_);
        missing_.insert("/media/" + name.toStdString());
    }
    std::vector<std::string> probes() {
        std::lock_guard l(lock_);
        return probes_;
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex lock_;
    std::vector<std::string> probes_;
    std::set<std::string> missing_;
    std::atomic<bool> cut_{false};
    std::atomic<size_t> rate_{100'000};
};

// Runs the event loop until done() holds or ms pass; says whether it holds.
inline bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(20);
    return done();
}

} // namespace vt::player::test
